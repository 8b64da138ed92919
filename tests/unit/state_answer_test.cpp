/*
 * Checks the state answer at two levels. The first half fills a MachineReport by hand, has
 * stateAnswer write it as a whole HTTP response and compares the JSON text exactly, so field order
 * and number format are fixed too. The second half asks GET /q of a running server on the fake
 * system, also from inside the message box of a step while a move is under way. There the
 * registers hold the target from the start of the move, while "written" follows the bytes the
 * device took, and the tests hold the two apart.
 */
#include "server/state_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/server_harness.h"

namespace {

// The body of an answer: what follows the blank line.
std::string bodyOf(const std::string& answer) {
  // The blank line is the first CR LF CR LF; the body starts four characters after it. An answer
  // without one gives an empty body.
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The answer `report` gives, written into a string of its own.
std::string answerFor(const MachineReport& report) {
  std::string answer;
  stateAnswer(report, answer);
  return answer;
}

TEST(StateAnswer, IsAWholeJsonResponseThatNoCacheKeeps) {
  MachineReport report;
  // The id is sent as a string of 16 lower-case hex digits with its leading zeros kept. As a JSON
  // number, 64 bits would lose digits in a JavaScript client.
  report.startId = 0x0123456789abcdefu;
  const std::string body =
      "{\"startId\":\"0123456789abcdef\",\"registers\":{\"x\":0,\"previousX\":0,\"y\":0,"
      "\"previousY\":0,\"z\":0,\"line\":0,\"stepDelay\":0},\"written\":{\"x\":0,\"y\":0},"
      "\"linkOpen\":false,\"move\":{\"running\":false,\"done\":0,\"planned\":0,\"stopped\":false},"
      "\"held\":0,"
      "\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
      "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\",\"lastRun\":null}"
      "\n";
  EXPECT_EQ(answerFor(report),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
}

struct ReportRow {
  const char* name;
  MachineReport report;
  const char* body;
};

// Builds the reports of the table. The registers are given in the order x, previousX, y,
// previousY, z, line, stepDelay, and the steps as written x, written y, running, done, planned,
// stopped. What is not passed keeps its default: no box, no hold, no program and no last run.
MachineReport report(MotionState registers, bool linkOpen, StepTally steps, std::size_t held,
                     std::uint64_t startId, std::uint32_t setupVersion = 0) {
  MachineReport r;
  r.setupVersion = setupVersion;
  r.registers = registers;
  r.linkOpen = linkOpen;
  r.steps = steps;
  r.heldRequests = held;
  r.startId = startId;
  return r;
}

const ReportRow kReports[] = {
    {"after a move, link open",
     report({120, 120, 40, 40, 7, 3, 20}, true, {120, 40, false, 160, 160}, 0, 1),
     "{\"startId\":\"0000000000000001\",\"registers\":{\"x\":120,\"previousX\":120,\"y\":40,"
     "\"previousY\":40,\"z\":7,\"line\":3,\"stepDelay\":20},\"written\":{\"x\":120,\"y\":40},"
     "\"linkOpen\":true,\"move\":{\"running\":false,\"done\":160,\"planned\":160,\"stopped\":false}"
     ",\"held\":0,"
     "\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\",\"lastRun\":null}"
     "\n"},
    {"a move running, two requests held",
     report({10, 0, 3, 0, 0, 1, 5}, true, {4, 1, true, 5, 13}, 2, 0xffffffffffffffffu, 4294967295u),
     "{\"startId\":\"ffffffffffffffff\",\"registers\":{\"x\":10,\"previousX\":0,\"y\":3,"
     "\"previousY\":0,\"z\":0,\"line\":1,\"stepDelay\":5},\"written\":{\"x\":4,\"y\":1},"
     "\"linkOpen\":true,\"move\":{\"running\":true,\"done\":5,\"planned\":13,\"stopped\":false},"
     "\"held\":2,"
     "\"setupVersion\":4294967295,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\",\"lastRun\":null}"
     "\n"},
    {"steps shown with the link closed: written lags the registers",
     report({1210, 1210, 900, 900, 0, 12, 0}, false, {1200, 900, false, 10, 10}, 0, 0xab),
     "{\"startId\":\"00000000000000ab\",\"registers\":{\"x\":1210,\"previousX\":1210,\"y\":900,"
     "\"previousY\":900,\"z\":0,\"line\":12,\"stepDelay\":0},\"written\":{\"x\":1200,\"y\":900},"
     "\"linkOpen\":false,\"move\":{\"running\":false,\"done\":10,\"planned\":10,\"stopped\":false},"
     "\"held\":0,"
     "\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\",\"lastRun\":null}"
     "\n"},
    {"a move Stop ended at step 3 of 10: 2 steps made, where the last byte went",
     report({10, 2, 0, 0, 0, 4, 0}, true, {2, 0, false, 2, 10, true}, 0, 2),
     "{\"startId\":\"0000000000000002\",\"registers\":{\"x\":10,\"previousX\":2,\"y\":0,"
     "\"previousY\":0,\"z\":0,\"line\":4,\"stepDelay\":0},\"written\":{\"x\":2,\"y\":0},"
     "\"linkOpen\":true,\"move\":{\"running\":false,\"done\":2,\"planned\":10,\"stopped\":true},"
     "\"held\":0,\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\",\"lastRun\":null}"
     "\n"},
    {"registers read with a \"-\" are unsigned, as is a written position below 0",
     report({4294967295u, 0, 4294967286u, 0, 4294967295u, 4294967295u, 4294967295u}, false,
            {4294967295u, 0, false, 0, 0}, 16, 0),
     "{\"startId\":\"0000000000000000\",\"registers\":{\"x\":4294967295,\"previousX\":0,"
     "\"y\":4294967286,\"previousY\":0,\"z\":4294967295,\"line\":4294967295,"
     "\"stepDelay\":4294967295},\"written\":{\"x\":4294967295,\"y\":0},\"linkOpen\":false,"
     "\"move\":{\"running\":false,\"done\":0,\"planned\":0,\"stopped\":false},\"held\":16,"
     "\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\",\"lastRun\":null}"
     "\n"},
    {"the position stated, a run of a program started, the last run's record",
     [] {
       MachineReport r = report({30, 30, 8, 8, 2, 9, 0}, true, {30, 8, false, 0, 0}, 0, 7);
       r.confirmed = true;
       r.program = "0123456789abcdef";
       // The order is written x, written y, z, line, program, then whether the run ended by a
       // quit: false is reported as "unknown", true as "quit". The run's own program differs from
       // the current one above, so a mix-up would show.
       r.lastRun = RunFacts{1294, 1131, 5, 14, "fedcba9876543210", false};
       return r;
     }(),
     "{\"startId\":\"0000000000000007\",\"registers\":{\"x\":30,\"previousX\":30,\"y\":8,"
     "\"previousY\":8,\"z\":2,\"line\":9,\"stepDelay\":0},\"written\":{\"x\":30,\"y\":8},"
     "\"linkOpen\":true,\"move\":{\"running\":false,\"done\":0,\"planned\":0,\"stopped\":false},"
     "\"held\":0,\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":true,\"program\":\"0123456789abcdef\","
     "\"lastRun\":{\"written\":{\"x\":1294,\"y\":1131},\"z\":5,\"line\":14,"
     "\"program\":\"fedcba9876543210\",\"ended\":\"unknown\"}}\n"},
    {"the last run ended as the program quit, with no program run",
     [] {
       MachineReport r;
       // A last run without a program is still reported as an object with an empty "program";
       // "lastRun" is null only when there is no record.
       r.lastRun = RunFacts{0, 4294967295u, 0, 0, "", true};
       return r;
     }(),
     "{\"startId\":\"0000000000000000\",\"registers\":{\"x\":0,\"previousX\":0,\"y\":0,"
     "\"previousY\":0,\"z\":0,\"line\":0,\"stepDelay\":0},\"written\":{\"x\":0,\"y\":0},"
     "\"linkOpen\":false,\"move\":{\"running\":false,\"done\":0,\"planned\":0,\"stopped\":false},"
     "\"held\":0,\"setupVersion\":0,\"box\":null,\"holding\":false,\"window\":{\"inputCom\":\"\","
     "\"setCom\":false,\"stopCom\":false},\"confirmed\":false,\"program\":\"\","
     "\"lastRun\":{\"written\":{\"x\":0,\"y\":4294967295},\"z\":0,\"line\":0,"
     "\"program\":\"\",\"ended\":\"quit\"}}\n"},
};

// The box up and the window's link as JSON: texts escaped, bytes past ASCII as their Latin-1
// characters.
TEST(StateAnswer, ReportsTheBoxUpTheHoldAndTheWindowsLink) {
  MachineReport r;
  r.box = ShownBox{BoxKind::LinkResult, "Nasol :(", "a \"b\"\\c\nd\xe9", 12, 0, false};
  r.holding = true;
  // The port text is whatever stands in the window's field, so it is escaped as well: here a
  // backslash, a quote and a tab.
  r.window = WindowFacts{"C\\\"\t1", true, false};
  EXPECT_NE(
      bodyOf(answerFor(r))
          .find(
              ",\"held\":0,\"setupVersion\":0,\"box\":{\"serial\":12,\"kind\":\"link\",\"caption\":"
              "\"Nasol :(\",\"text\":\"a \\\"b\\\"\\\\c\\nd\\u00e9\",\"step\":0},"
              "\"holding\":true,\"window\":{\"inputCom\":\"C\\\\\\\"\\t1\",\"setCom\":true,"
              "\"stopCom\":false},"),
      std::string::npos)
      << answerFor(r);
}

TEST(StateAnswer, ReportsEachValueInItsPlace) {
  for (const ReportRow& row : kReports) {
    SCOPED_TRACE(row.name);
    const std::string answer = answerFor(row.report);
    // The whole body is compared, so a value in the wrong place, a changed order or an extra field
    // fails the row.
    EXPECT_EQ(bodyOf(answer), row.body);
    EXPECT_NE(
        answer.find("\r\nContent-Length: " + std::to_string(std::string(row.body).size()) + "\r\n"),
        std::string::npos);
  }
}

}  // namespace

// The route: GET /q through the control server.
namespace {

// The device path that opening "COM1" leads to on the fake; the bytes the link sends are read back
// under it.
const char kCom1[] = "\\\\.\\COM1";

// The state answer `h` would give now.
std::string stateNow(ServerHarness& h) {
  // Puts the report together from the live objects, apart from the server's own code, so that a
  // field the route takes from the wrong place shows as a difference.
  MachineReport report;
  report.registers = h.state;
  report.linkOpen = h.link.isOpen();
  report.steps = h.tally;
  report.heldRequests = h.server.held.size();
  report.startId = h.server.startId;
  report.setupVersion = h.program.setup.store.version;
  // With no box up, boxUp gives null and the report keeps its empty box, which is written as null.
  if (const ShownBox* box = boxUp(h.program.boxes)) report.box = *box;
  // Whether a hold is in force depends on the clock, so it is asked for at the fake's present
  // time.
  report.holding = holding(h.program.boxes.hold, h.os.now);
  report.window = h.program.buttons.facts();
  report.confirmed = positionConfirmed(h.tally);
  report.program = h.program.setup.run.program;
  report.lastRun = h.program.setup.run.last;
  return answerFor(report);
}

TEST(StateRoute, AnswersWithTheStateAndTouchesNothing) {
  ServerHarness h;
  h.os.random = 0xfeedfacecafebeefu;
  // The constructor has already started the server once, with the random value of that moment.
  // Clearing the id first shows that the second start draws it.
  h.server.startId = 0;
  startServer(h.server, ServerHarness::kWindow);  // a start draws the id afresh
  h.request("GET /c HTTP/1.1\r\n\r\n");
  // With e=0 the position is stated and no step is made: the registers and "written" both take 7
  // and 9 although the link is closed.
  h.request("GET /s?e=0&X7&Y9&Z2& HTTP/1.1\r\n\r\n");
  // Taken after the set-up requests, so the comparisons at the end see the /q requests and little
  // else.
  const MotionState before = h.state;
  const std::size_t boxes = h.os.boxes.size();
  const std::size_t sleeps = h.os.sleeps.size();
  // Byte 9 "V" would choose the panel for any other request; nor do a cross-site fetch's headers
  // refuse it.
  for (const std::string request :
       {"GET /q HTTP/1.1\r\nHost: cnc\r\n\r\n", "GET /q?abV HTTP/1.1\r\n\r\n",
        "GET /q HTTP/1.1\r\nHost: cnc\r\nOrigin: http://elsewhere.example\r\n"
        "Sec-Fetch-Site: cross-site\r\n\r\n",
        "GET /q"}) {
    SCOPED_TRACE(request);
    const std::string answer = h.request(request);
    // stateNow runs after the request, so a change made by the request itself could agree on both
    // sides. The fixed values below and the counts at the end catch that.
    EXPECT_EQ(answer, stateNow(h));
    EXPECT_NE(
        answer.find("{\"startId\":\"feedfacecafebeef\",\"registers\":{\"x\":7,\"previousX\":0,"
                    "\"y\":9,\"previousY\":0,\"z\":2,\"line\":0,"),
        std::string::npos);
    EXPECT_NE(answer.find("\"written\":{\"x\":7,\"y\":9},\"linkOpen\":false"), std::string::npos);
  }
  // Still the page asked for before the loop, although one of the requests has 'V' at byte 9.
  EXPECT_EQ(h.server.pagePath.letter(), 'c');
  EXPECT_EQ(h.request("GET /favicon.ico HTTP/1.1\r\n\r\n"), ServerHarness::kPageC);
  EXPECT_EQ(h.state.x, before.x);
  EXPECT_EQ(h.state.previousX, before.previousX);
  EXPECT_EQ(h.state.lineNumber, before.lineNumber);
  EXPECT_EQ(h.os.boxes.size(), boxes);
  EXPECT_EQ(h.os.sleeps.size(), sleeps);
}

// Nested in a step's box: the running move's progress, the bytes written so far and the motion
// request held behind it.
TEST(StateRoute, IsAnsweredAtOnceInsideAMoveWithItsProgressAndTheHeldRequests) {
  ServerHarness h;
  h.os.files[kCom1] = "";
  // The link has to be open for the first two steps, or no byte would reach the device and
  // "written" would stay at 0.
  ASSERT_TRUE(h.link.open("COM1"));
  // From 0,0 to 3,1 makes four steps and so four boxes; p=3 is the step delay seen in the
  // registers.
  const SocketHandle outer = h.connect("GET /s?e=1&p=3&X3&Y1& HTTP/1.1\r\n\r\n");
  std::vector<std::string> seen;
  // Runs while a box is up, in the middle of the move. Events sent from here reach the server
  // nested inside the handler that is making the steps.
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 3) {
      // A second move asked for during the first is not started but held; it runs once the first
      // is over.
      const SocketHandle held = h.connect("GET /s?e=2&X0&Y0& HTTP/1.1\r\n\r\n");
      h.event(held, os::kFdRead);
      h.link.close();  // the third step is shown, not written
    }
    // Box 2 shows the move with the link open; box 4 comes after the third box has added the held
    // request and closed the link.
    if (h.os.boxes.size() == 2 || h.os.boxes.size() == 4) {
      const SocketHandle probe = h.connect("GET /q HTTP/1.1\r\n\r\n");
      h.event(probe, os::kFdRead);
      seen.push_back(bodyOf(h.client(probe).sent));
      EXPECT_TRUE(h.client(probe).closed);
    }
  };
  // Returns only after both moves: the held one has brought the registers back to 0 by the time
  // they are checked below.
  h.event(outer, os::kFdRead);
  ASSERT_EQ(seen.size(), 2u);  // boxes 2 and 4 of the first move
  // The same in both answers: throughout the move the registers hold the target 3,1 and the start
  // 0,0. Only "written" and "done" tell how far it has come.
  const std::string registers =
      "\"registers\":{\"x\":3,\"previousX\":0,\"y\":1,\"previousY\":0,\"z\":0,\"line\":1,"
      "\"stepDelay\":3}";
  // A step's byte goes out after its box returns, so in box 2 one step is done and X stands at 1.
  EXPECT_NE(seen[0].find(registers +
                         ",\"written\":{\"x\":1,\"y\":0},\"linkOpen\":true,"
                         "\"move\":{\"running\":true,\"done\":1,\"planned\":4,\"stopped\":false},"
                         "\"held\":0,\"setupVersion\":0,\"box\":{\"serial\":2,"
                         "\"kind\":\"step\",\"caption\":\"nDebug\",\"text\":\""),
            std::string::npos)
      << seen[0];
  EXPECT_NE(seen[0].find("\",\"step\":2},\"holding\":false,"), std::string::npos) << seen[0];
  // Three steps are done but X stands at 2: the link closed in box 3, so that step was counted and
  // never written. The second move is the one request held.
  EXPECT_NE(seen[1].find(registers +
                         ",\"written\":{\"x\":2,\"y\":0},\"linkOpen\":false,"
                         "\"move\":{\"running\":true,\"done\":3,\"planned\":4,\"stopped\":false},"
                         "\"held\":1,\"setupVersion\":0,\"box\":{\"serial\":4,"
                         "\"kind\":\"step\","),
            std::string::npos)
      << seen[1];
  EXPECT_NE(seen[1].find("\",\"step\":4},\"holding\":false,"), std::string::npos) << seen[1];
  // The registers end at the held move's target; the steps shown with the link closed (the last
  // two of the first move, all of the held one) reached nothing.
  EXPECT_EQ(h.client(outer).sent, ServerHarness::kPageS);
  EXPECT_EQ(h.state.x, 0u);
  // The 4 of 4 steps are now those of the held move from 3,1 back to 0,0. None of them was
  // written, so "written" stays at 2,0 while the registers say 0.
  const std::string after = bodyOf(stateNow(h));
  EXPECT_NE(
      after.find(
          "\"written\":{\"x\":2,\"y\":0},\"linkOpen\":false,"
          "\"move\":{\"running\":false,\"done\":4,\"planned\":4,\"stopped\":false},\"held\":0,"
          "\"setupVersion\":0,\"box\":null,"),
      std::string::npos)
      << after;
}

// Another client watching a move: in every box its state answer's written position is the
// stated start plus what the bytes the device took so far did (the device's own record, not the
// plan), while the registers already hold the target.
TEST(StateRoute, WrittenIsWhereTheBytesHavePutTheMachineDuringAnotherClientsMove) {
  ServerHarness h;
  h.os.files[kCom1] = "";
  ASSERT_TRUE(h.link.open("COM1"));
  // States the position without a move, which gives the byte count below a known start of
  // 1000,2000.
  h.request("GET /s?e=0&X1000&Y2000& HTTP/1.1\r\n\r\n");
  const struct {
    const char* request;
    // One step for each unit on either axis: 7 + 3 = 10, then back down 7 + 8 = 15.
    std::uint32_t steps;
  } kMoves[] = {
      {"GET /s?e=1&X1007&Y2003& HTTP/1.1\r\n\r\n", 10},  // both up, X the major axis
      {"GET /s?e=2&X1000&Y1995& HTTP/1.1\r\n\r\n", 15},  // both down, Y the major axis
  };
  for (const auto& move : kMoves) {
    SCOPED_TRACE(move.request);
    std::size_t checked = 0;
    h.os.onMessageBox = [&](const FakeOs::Box&) {
      const std::string bytes = h.os.written(kCom1);
      // Counted from the first start in both moves, because the device's record still holds the
      // bytes of the earlier one. After the first move its 7 'B' and 3 'D' give 1007,2003.
      std::int64_t x = 1000;
      std::int64_t y = 2000;
      for (char code : bytes) {
        // 'B' and 'A' move X up and down by one, 'D' and 'C' do the same for Y; other bytes count
        // for nothing.
        x += code == 'B' ? 1 : code == 'A' ? -1 : 0;
        y += code == 'D' ? 1 : code == 'C' ? -1 : 0;
      }
      const std::string seen = bodyOf(h.request("GET /q HTTP/1.1\r\nHost: cnc\r\n\r\n"));
      EXPECT_NE(seen.find("\"written\":{\"x\":" + std::to_string(x) +
                          ",\"y\":" + std::to_string(y) + "}"),
                std::string::npos)
          << seen;
      // In the first box no step is done yet, so the number done equals the boxes seen before this
      // one.
      EXPECT_NE(seen.find("\"running\":true,\"done\":" + std::to_string(checked)),
                std::string::npos);
      ++checked;
    };
    h.request(move.request);
    // Shows that the checks ran in a box for every step; without it, a move that showed none would
    // pass.
    EXPECT_EQ(checked, move.steps);
  }
  // Where the second move ends, reached through the bytes of both moves.
  EXPECT_EQ(h.tally.writtenX, 1000u);
  EXPECT_EQ(h.tally.writtenY, 1995u);
}

}  // namespace
