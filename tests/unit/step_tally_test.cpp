#include "motion/step_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form/control_ids.h"
#include "motion/line_stepper.h"
#include "motion/serial_link.h"
#include "motion/step_output.h"
#include "tests/unit/fake_os.h"
#include "tests/unit/server_harness.h"

namespace {

const char kCom1[] = "\\\\.\\COM1";

struct Stepping {
  FakeOs os;
  MotionState state;
  SerialLink link{os};
  StepTally tally;
  ShownLink linkShown{os};
  ModalBoxes boxes;
  MotionContext motion{os, state, link, tally, linkShown, boxes};

  Stepping() { os.files[kCom1] = ""; }
  void moveTo(std::uint32_t x, std::uint32_t y) {
    state.previousX = state.x;
    state.previousY = state.y;
    state.x = x;
    state.y = y;
    moveLine(motion);
  }
};

// The point the bytes in `bytes` take the machine to from (x, y).
std::pair<std::uint32_t, std::uint32_t> reached(const std::string& bytes, std::uint32_t x,
                                                std::uint32_t y) {
  for (char b : bytes) {
    x += b == 'B' ? 1u : b == 'A' ? ~0u : 0u;
    y += b == 'D' ? 1u : b == 'C' ? ~0u : 0u;
  }
  return {x, y};
}

struct LinkRow {
  const char* name;
  std::uint32_t toX, toY;  // from (0, 0)
  int closeAtBox;          // the link closes while this box is open (0: never)
  int openAtBox;           // and opens again while this one is (0: never)
  std::uint32_t writtenX, writtenY;
};

// (0, 0) to (10, 3) steps BBBD BBBD BBBBD; (0, 0) to (3, 0) BBB.
const LinkRow kLinkRows[] = {
    {"link open throughout", 10, 3, 0, 0, 10, 3},
    {"closed from the 4th step on", 10, 3, 4, 0, 3, 0},
    {"closed at the 4th step, open again at the 9th", 10, 3, 4, 9, 7, 1},
    {"closed at the first step: nothing written", 10, 3, 1, 0, 0, 0},
    {"one axis, closed at the last step", 3, 0, 3, 0, 2, 0},
};

TEST(StepTally, TheWrittenPositionCountsOnlyTheBytesWritten) {
  for (const LinkRow& row : kLinkRows) {
    SCOPED_TRACE(row.name);
    Stepping s;
    ASSERT_TRUE(s.link.open("COM1"));
    int box = 0;
    s.os.onMessageBox = [&](const FakeOs::Box&) {
      ++box;
      if (box == row.closeAtBox) s.link.close();
      if (box == row.openAtBox) s.link.open("COM1");
    };
    s.moveTo(row.toX, row.toY);
    EXPECT_EQ(s.tally.writtenX, row.writtenX);
    EXPECT_EQ(s.tally.writtenY, row.writtenY);
    EXPECT_EQ(reached(s.os.written(kCom1), 0, 0), std::make_pair(row.writtenX, row.writtenY));
    // The registers say the move was made whatever the link did.
    EXPECT_EQ(s.state.previousX, row.toX);
    EXPECT_EQ(s.state.previousY, row.toY);
  }
}

TEST(StepTally, StepsDownCountDownAndAWriteTheDeviceRefusedDoesNotCount) {
  Stepping s;
  ASSERT_TRUE(s.link.open("COM1"));
  s.moveTo(5, 4);
  s.moveTo(2, 6);  // A down, D up
  EXPECT_EQ(s.tally.writtenX, 2u);
  EXPECT_EQ(s.tally.writtenY, 6u);
  s.os.deviceRefuses = true;
  s.moveTo(0, 0);
  EXPECT_EQ(s.tally.writtenX, 2u);
  EXPECT_EQ(s.tally.writtenY, 6u);
  EXPECT_EQ(s.tally.stepsDone, 1u);  // its box was closed; the refused byte ended the move
  EXPECT_FALSE(s.link.isOpen());
  // Steps down from a written position that lags below the registers wrap as the registers do.
  s.os.deviceRefuses = false;
  ASSERT_TRUE(s.link.open("COM1"));
  s.tally.writtenX = 0;
  s.state.x = 3;
  s.moveTo(0, 0);
  EXPECT_EQ(s.tally.writtenX, 0xFFFFFFFDu);
}

TEST(StepTally, TheMovesProgressIsSeenFromInsideItsBoxes) {
  Stepping s;
  std::vector<std::vector<std::uint32_t>> seen;  // moving, done, planned at each box
  s.os.onMessageBox = [&](const FakeOs::Box&) {
    seen.push_back({s.tally.moving ? 1u : 0u, s.tally.stepsDone, s.tally.stepsPlanned});
  };
  s.moveTo(2, 1);  // BBD
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen, (std::vector<std::vector<std::uint32_t>>{{1, 0, 3}, {1, 1, 3}, {1, 2, 3}}));
  EXPECT_FALSE(s.tally.moving);
  EXPECT_EQ(s.tally.stepsDone, 3u);
  EXPECT_EQ(s.tally.stepsPlanned, 3u);
  // A refused move begins nothing: the last move's figures stay.
  s.moveTo(0xF0000000u, 1);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(s.tally.stepsPlanned, 3u);
}

// Line number 0 tells the program where the machine stands: the written position takes the axes
// the request named, and keeps a lag on an axis it did not name.
TEST(StepTally, ALineZeroRequestSettlesTheAxesItNames) {
  ServerHarness h;
  h.os.files[kCom1] = "";
  ASSERT_TRUE(h.link.open("COM1"));
  h.request("GET /s?e=1&X5&Y5& HTTP/1.1\r\n\r\n");
  h.link.close();
  h.request("GET /s?e=2&X9&Y8& HTTP/1.1\r\n\r\n");  // shown, not written
  EXPECT_EQ(h.tally.writtenX, 5u);
  EXPECT_EQ(h.tally.writtenY, 5u);
  h.request("GET /s?e=0&p=0& HTTP/1.1\r\n\r\n");  // no X, no Y: the lag stays
  EXPECT_EQ(h.tally.writtenX, 5u);
  EXPECT_EQ(h.tally.writtenY, 5u);
  h.request("GET /s?e=0&X7& HTTP/1.1\r\n\r\nY: a header's Y is past the line");
  EXPECT_EQ(h.tally.writtenX, 7u);
  EXPECT_EQ(h.tally.writtenY, 5u);
  h.request("GET /s?e=0&X5&Y6&Z1& HTTP/1.1\r\n\r\n");
  EXPECT_EQ(h.tally.writtenX, 5u);
  EXPECT_EQ(h.tally.writtenY, 6u);
  // A moving request settles nothing by itself.
  h.request("GET /s?e=3&X6&Y6& HTTP/1.1\r\n\r\n");
  EXPECT_EQ(h.tally.writtenX, 5u);
}

// The device stops taking bytes in the middle of a move: the move ends at that step, the link
// closes and the buttons say so, the request is closed with no answer, and the state answer
// shows the link closed and the written position where the last byte went.
TEST(StepTally, AMoveWhoseDeviceStopsTakingBytesEndsUnansweredWithTheLinkClosed) {
  ServerHarness h;
  h.os.files[kCom1] = "";
  h.os.texts[IDC_INPUT_COM] = "COM1";
  dispatchWindow1(h.program, ServerHarness::kWindow, os::kWmCommand, IDC_BTN_SET_COM, 0);
  ASSERT_TRUE(h.link.isOpen());
  EXPECT_FALSE(h.os.enabled.at(IDC_BTN_SET_COM));
  h.os.boxes.clear();  // "SUCCES!"
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 4) h.os.deviceRefuses = true;
  };
  const std::string sent = h.request("GET /s?e=1&p=5&X6&Y2& HTTP/1.1\r\n\r\n");  // BBBD BBBD
  EXPECT_EQ(sent, "");
  EXPECT_EQ(h.os.written(kCom1), "BBB");
  EXPECT_EQ(h.os.stepLetters(), "BBBD");  // no box after the step whose byte was not taken
  EXPECT_FALSE(h.link.isOpen());
  EXPECT_TRUE(h.os.enabled.at(IDC_BTN_SET_COM));
  EXPECT_FALSE(h.os.enabled.at(IDC_BTN_TEST));
  EXPECT_FALSE(h.os.enabled.at(IDC_BTN_STOP_COM));
  const std::string state = h.request("GET /q HTTP/1.1\r\n\r\n");
  EXPECT_NE(state.find("\"written\":{\"x\":3,\"y\":0},\"linkOpen\":false,"
                       "\"move\":{\"running\":false,\"done\":4,\"planned\":8,\"stopped\":false}"),
            std::string::npos)
      << state;
}

TEST(StartId, EachStartDrawsANewOneFromTheSystem) {
  FakeOs os;
  os.random = 0x1122334455667788u;
  Program first(os);
  Program second(os);
  startServer(first.server, 1);
  startServer(second.server, 1);
  EXPECT_EQ(first.server.startId, 0x1122334455667788u);
  EXPECT_NE(first.server.startId, second.server.startId);
}

}  // namespace
