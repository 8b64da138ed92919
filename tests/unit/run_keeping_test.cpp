// The run record through the program: saved at a move's end at most once a second, at the link's
// close and at the quit, never as a setup change; reported after the next start; the program
// route that names a run's program.
#include "server/run_keeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/form/control_ids.h"
#include "server/program_route.h"
#include "tests/unit/server_harness.h"

namespace {

const std::string kFolder = "C:\\Users\\op\\AppData\\Local\\Redo-Velto";
const std::string kRun = kFolder + "\\run.txt";
const std::string kSettings = kFolder + "\\settings.txt";
constexpr char kCom1[] = "\\\\.\\COM1";

std::string get(ServerHarness& h, const std::string& path) {
  return h.request("GET " + path + " HTTP/1.1\r\n\r\n");
}

// The record on the disk now; fails the test when there is none.
RunFacts onDisk(const FakeOs& os) {
  RunFacts facts;
  const auto file = os.files.find(kRun);
  EXPECT_TRUE(file != os.files.end() && readRunFileText(file->second, facts));
  return facts;
}

// How many times the record has been saved (renamed into place) so far.
long saves(const FakeOs& os) {
  const std::string rename = "MoveFileEx " + kRun + ".new " + kRun;
  return std::count(os.log.begin(), os.log.end(), rename);
}

std::string stateOf(ServerHarness& h) {
  const std::string answer = get(h, "/q");
  return answer.substr(answer.find("\r\n\r\n") + 4);
}

// A second later, by the program's clock: a move's end may save again.
void aSecondLater(ServerHarness& h) {
  h.os.now += kRunSaveGapMs;
}

// A program whose link is open on COM1 (through ">", so "!" takes a click).
void openLink(ServerHarness& h) {
  h.os.files[kCom1] = "";
  get(h, "/o?COM1");
  ASSERT_TRUE(h.link.isOpen());
}

TEST(KeptRun, AMovesEndSavesWhereTheBytesWentAndTheNextStartReportsIt) {
  ServerHarness first;
  openLink(first);
  get(first, "/s?e=0&X100&Y50&Z3&");  // Set position
  EXPECT_NE(stateOf(first).find("\"confirmed\":true,\"program\":\"\",\"lastRun\":null}"),
            std::string::npos);
  aSecondLater(first);
  get(first, "/s?e=4&X103&Y52&Z3&");
  EXPECT_EQ(first.os.written(kCom1), "BDBBD");
  RunFacts saved = onDisk(first.os);
  EXPECT_EQ(saved.x, 103u);
  EXPECT_EQ(saved.y, 52u);
  EXPECT_EQ(saved.z, 3u);
  EXPECT_EQ(saved.line, 4u);
  EXPECT_FALSE(saved.quit);  // the program runs on
  // No setup change: every browser's setup copy stays current, and no settings file appears.
  EXPECT_EQ(first.program.setup.store.version, 0u);
  EXPECT_EQ(first.os.files.count(kSettings), 0u);

  // The process ended without a quit (killed, a crash, a power cut).
  ServerHarness second(first.os);
  const std::string state = stateOf(second);
  EXPECT_NE(state.find("\"written\":{\"x\":0,\"y\":0}"), std::string::npos) << state;
  EXPECT_NE(state.find("\"confirmed\":false,\"program\":\"\",\"lastRun\":{\"written\":{\"x\":103,"
                       "\"y\":52},\"z\":3,\"line\":4,\"program\":\"\",\"ended\":\"unknown\"}}"),
            std::string::npos)
      << state;

  // Quitting without stating the position does not make that record a clean one.
  second.quit();
  ServerHarness third(second.os);
  EXPECT_NE(stateOf(third).find("\"lastRun\":{\"written\":{\"x\":103,\"y\":52},\"z\":3,\"line\":4,"
                                "\"program\":\"\",\"ended\":\"unknown\"}"),
            std::string::npos);
}

TEST(KeptRun, AQuitFromAStatedPositionIsACleanEndThatTheNextRunCountsOn) {
  ServerHarness first;
  openLink(first);
  get(first, "/s?e=0&X100&Y50&");
  aSecondLater(first);
  get(first, "/s?e=1&X101&Y50&");
  first.quit();
  EXPECT_TRUE(onDisk(first.os).quit);
  get(first, "/s?e=2&X105&Y50&");  // a move after the quit steps nothing and saves nothing
  EXPECT_EQ(onDisk(first.os).x, 101u);

  ServerHarness second(first.os);
  EXPECT_NE(stateOf(second).find("\"lastRun\":{\"written\":{\"x\":101,\"y\":50},\"z\":0,\"line\":1,"
                                 "\"program\":\"\",\"ended\":\"quit\"}"),
            std::string::npos);
  openLink(second);
  // From the first byte of this run on the file no longer claims a clean end: it says so before
  // that byte goes out.
  std::vector<bool> quitOnDisk;
  second.os.onMessageBox = [&](const FakeOs::Box& box) {
    if (std::string(box.caption) == "nDebug") quitOnDisk.push_back(onDisk(second.os).quit);
  };
  // No Set position in this run: two steps on X from where the last run left the machine.
  get(second, "/s?e=3&X2&Y0&");
  ASSERT_EQ(quitOnDisk.size(), 2u);
  EXPECT_FALSE(quitOnDisk[0]);
  EXPECT_EQ(second.os.written(kCom1), "BB");
  aSecondLater(second);  // the move's end came within the second of that save: the timer's
  second.timer(kRunSaveTimerId);
  EXPECT_EQ(onDisk(second.os).x, 103u);
  EXPECT_EQ(onDisk(second.os).y, 50u);
  second.quit();  // counted from a clean record: a clean end again
  EXPECT_TRUE(onDisk(second.os).quit);
}

TEST(KeptRun, MovesWithinASecondAreSavedOnceAndWhatWaitsByTheTimer) {
  ServerHarness h;
  openLink(h);
  h.os.now = 10000;
  get(h, "/s?e=0&X0&Y0&");
  EXPECT_EQ(saves(h.os), 1);
  const std::string poll = "GET /q HTTP/1.1\r\n\r\n";
  h.os.onMessageBox = [&](const FakeOs::Box&) { h.request(poll); };  // a browser watches
  h.os.now = 10400;
  get(h, "/s?e=1&X3&Y0&");
  h.os.now = 10700;
  get(h, "/s?e=2&X6&Y0&");
  // Neither move's end, nor any step or poll, wrote the disk within the second.
  EXPECT_EQ(saves(h.os), 1);
  EXPECT_EQ(onDisk(h.os).x, 0u);
  EXPECT_TRUE(h.program.setup.run.pending);
  // The timer is set for the rest of the second since the save: 300 ms after the last move.
  EXPECT_EQ(h.os.timers.at(kRunSaveTimerId), 300u);
  h.os.now = 11000;
  h.timer(kRunSaveTimerId);
  EXPECT_EQ(saves(h.os), 2);
  EXPECT_EQ(onDisk(h.os).x, 6u);
  EXPECT_EQ(onDisk(h.os).line, 2u);
  EXPECT_EQ(h.os.timers.count(kRunSaveTimerId), 0u);  // one shot
  h.timer(kIdleTimerId);
  EXPECT_EQ(saves(h.os), 2);  // nothing waits now
  EXPECT_EQ(h.program.setup.store.version, 0u);
}

TEST(KeptRun, TheLinksCloseSavesWhatWaitsAtOnce) {
  for (const bool fromPanel : {true, false}) {
    SCOPED_TRACE(fromPanel ? "! from the panel" : "! at the window");
    ServerHarness h;
    openLink(h);
    get(h, "/s?e=0&X0&Y0&");
    get(h, "/s?e=1&X0&Y4&");  // within the second: waits
    EXPECT_EQ(onDisk(h.os).y, 0u);
    if (fromPanel) {
      get(h, "/j");
    } else {
      dispatchWindow1(h.program, ServerHarness::kWindow, os::kWmCommand, IDC_BTN_STOP_COM, 0);
    }
    EXPECT_FALSE(h.link.isOpen());
    EXPECT_EQ(onDisk(h.os).y, 4u);
    EXPECT_FALSE(h.program.setup.run.pending);
  }
}

TEST(KeptRun, TheQuitDuringAMoveSavesTheStepsWrittenBeforeIt) {
  ServerHarness h;
  openLink(h);
  get(h, "/s?e=0&X0&Y0&");
  h.os.onMessageBox = [&](const FakeOs::Box& box) {
    if (std::string(box.caption) == "nDebug" && h.tally.stepsDone == 3) h.quit();
  };
  get(h, "/s?e=1&X10&Y0&");
  EXPECT_EQ(h.os.written(kCom1), "BBB");
  const RunFacts saved = onDisk(h.os);
  EXPECT_EQ(saved.x, 3u);
  EXPECT_TRUE(saved.quit);
}

TEST(ProgramRoute, KeepsTheRunsProgramForEveryBrowserAndTheNextStart) {
  ServerHarness h;
  openLink(h);
  const std::string answer = get(h, "/i?0123456789ABCDEF");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"program\":\"0123456789abcdef\",\"lastRun\":null}"), std::string::npos);
  EXPECT_EQ(onDisk(h.os).program, "0123456789abcdef");  // saved at once
  EXPECT_EQ(h.program.setup.store.version, 0u);
  // A setup write of the same name is the operator's key, not the run's program.
  get(h, "/u?k=program&v=fedcba9876543210");
  EXPECT_EQ(h.program.setup.run.program, "0123456789abcdef");
  aSecondLater(h);
  get(h, "/s?e=7&X1&Y0&");
  EXPECT_EQ(onDisk(h.os).line, 7u);

  ServerHarness next(h.os);
  const std::string state = stateOf(next);
  EXPECT_NE(state.find("\"program\":\"\",\"lastRun\":{\"written\":{\"x\":1,\"y\":0},\"z\":0,"
                       "\"line\":7,\"program\":\"0123456789abcdef\",\"ended\":\"unknown\"}"),
            std::string::npos)
      << state;
}

TEST(ProgramRoute, RefusesAnythingButAHashBetweenMovesFromTheOperatorsPages) {
  ServerHarness h;
  for (const char* path : {"/i", "/i?", "/i?0123456789abcde", "/i?0123456789abcdef0",
                           "/i?0123456789abcdeg", "/index.html", "/i?0123456789abcd%65f"}) {
    SCOPED_TRACE(path);
    const std::string answer = get(h, path);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"refused\":\"a program is named by"), std::string::npos);
  }
  const std::string crossSite =
      "GET /i?0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n\r\n";
  EXPECT_EQ(h.request(crossSite).rfind("HTTP/1.1 403 ", 0), 0u);
  std::string during;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (during.empty()) during = get(h, "/i?0123456789abcdef");
  };
  get(h, "/s?e=1&X2&Y0&");
  EXPECT_EQ(during.rfind("HTTP/1.1 409 Conflict\r\n", 0), 0u) << during;
  EXPECT_NE(during.find("a move is running"), std::string::npos);
  EXPECT_EQ(h.program.setup.run.program, "");
  EXPECT_EQ(h.os.files.count(kRun), 1u);  // the move's end saved, with no program
  EXPECT_EQ(onDisk(h.os).program, "");
}

}  // namespace
