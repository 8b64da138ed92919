// Requests that arrive inside a move: the trace box of every step runs a message loop, which
// hands further socket events to the server before the move has ended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/server_harness.h"

namespace {

// Position of the first log line starting with `prefix`, or -1.
long firstAt(const std::vector<std::string>& log, const std::string& prefix) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  }
  return -1;
}

// Runs `inside` in the trace box of step `box` (counting from 1) of whatever move is running.
void duringStep(ServerHarness& h, std::size_t box, std::function<void()> inside) {
  h.os.onMessageBox = [&h, box, inside](const FakeOs::Box&) {
    if (h.os.boxes.size() == box) inside();
  };
}

TEST(NestedRequests, APageRequestInAMoveIsAnsweredAtOnceAndTheMoveStillEndsOnPageS) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X3 HTTP/1.1\r\n\r\n");
  SocketHandle inner = 0;
  std::string outerSentMeanwhile = "unset";
  duringStep(h, 1, [&] {
    inner = h.connect("GET /c HTTP/1.1\r\n\r\n");
    h.event(inner, os::kFdRead);
    outerSentMeanwhile = h.client(outer).sent;
    EXPECT_EQ(h.server.pagePath.letter(), 'c');
  });
  h.event(outer, os::kFdRead);
  EXPECT_EQ(h.client(inner).sent, ServerHarness::kPageC);
  EXPECT_EQ(outerSentMeanwhile, "");
  EXPECT_EQ(h.client(outer).sent, ServerHarness::kPageS);
  EXPECT_EQ(h.server.pagePath.letter(), 's');
  EXPECT_EQ(h.os.stepLetters(), "BBB");
}

// The nested request is held until the outer move has been answered, then parsed and moved; a
// motion request arriving in that second move waits for it in turn.
TEST(NestedRequests, MotionRequestsInAMoveMoveAfterItInArrivalOrderNeverInterleaved) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X3 HTTP/1.1\r\n\r\n");
  SocketHandle second = 0, third = 0;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 1) {
      second = h.connect("GET /s?e=2&Y2 HTTP/1.1\r\n\r\n");
      h.event(second, os::kFdRead);
      EXPECT_EQ(h.state.y, 0u);  // not parsed yet: the running move's registers stay
      EXPECT_EQ(h.client(second).sent, "");
    }
    if (h.os.boxes.size() == 4) {  // the first step of the second move
      third = h.connect("GET /s?e=3&X0&Y0 HTTP/1.1\r\n\r\n");
      h.event(third, os::kFdRead);
    }
  };
  h.event(outer, os::kFdRead);
  EXPECT_EQ(h.os.stepLetters(),
            "BBB"
            "DD"
            "ACAAC");
  for (SocketHandle s : {outer, second, third}) {
    EXPECT_EQ(h.client(s).sent, ServerHarness::kPageS) << s;
    EXPECT_TRUE(h.client(s).closed) << s;
  }
  // Each is answered before the next one is parsed.
  const std::vector<std::string>& log = h.os.log;
  EXPECT_LT(firstAt(log, "closesocket " + std::to_string(outer)),
            firstAt(log, "SetDlgItemInt 1007 2"));
  EXPECT_LT(firstAt(log, "closesocket " + std::to_string(second)),
            firstAt(log, "SetDlgItemInt 1000 3"));
  SocketHandle left = 0;
  EXPECT_FALSE(h.server.held.pop(left));
  EXPECT_FALSE(h.server.moveRunning);
}

TEST(NestedRequests, TheSeventeenthHeldRequestIsClosedUnanswered) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X1 HTTP/1.1\r\n\r\n");
  std::vector<SocketHandle> nested;
  duringStep(h, 1, [&] {
    for (int i = 0; i < 17; ++i) {
      // Line number 0: parsed and answered, no move. "X" marks each one's turn in the fields.
      nested.push_back(h.connect("GET /s?e=0&X" + std::to_string(100 + i) + " HTTP/1.1\r\n\r\n"));
      h.event(nested.back(), os::kFdRead);
    }
    EXPECT_TRUE(h.client(nested[16]).closed);
    EXPECT_FALSE(h.client(nested[15]).closed);
  });
  h.event(outer, os::kFdRead);
  EXPECT_EQ(h.client(nested[16]).sent, "");
  long last = firstAt(h.os.log, "closesocket " + std::to_string(outer));
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.client(nested[i]).sent, ServerHarness::kPageS);
    const long shown = firstAt(h.os.log, "SetDlgItemInt 1008 " + std::to_string(100 + i));
    EXPECT_GT(shown, last);  // in arrival order, each after the one before was answered
    last = firstAt(h.os.log, "closesocket " + std::to_string(nested[i]));
    EXPECT_GT(last, shown);
  }
  EXPECT_EQ(firstAt(h.os.log, "SetDlgItemInt 1008 116"), -1);  // never parsed
}

// While a move runs for minutes of trace boxes, the running and the held connection are neither
// closed as idle nor released by their clients' close events.
TEST(NestedRequests, TheRunningAndTheHeldConnectionAreNeitherIdleNorReleased) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X2 HTTP/1.1\r\n\r\n");
  SocketHandle held = 0, idle = 0;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 1) {
      held = h.connect("GET /s?e=1&Y1 HTTP/1.1\r\n\r\n");
      h.event(held, os::kFdRead);
      idle = h.connect("");
    }
    if (h.os.boxes.size() == 2) {
      h.os.now += 2 * kIdleCloseMs;
      h.timer(kIdleTimerId);
      h.client(outer).peerClosed = true;
      h.client(held).peerClosed = true;
      for (SocketHandle s : {outer, held}) {
        for (long code : {os::kFdClose, os::kFdRead, os::kFdWrite}) h.event(s, code);
      }
      EXPECT_FALSE(h.client(outer).closed);
      EXPECT_FALSE(h.client(held).closed);
      EXPECT_TRUE(h.client(idle).closed);
    }
  };
  h.event(outer, os::kFdRead);
  EXPECT_EQ(h.os.stepLetters(),
            "BB"
            "D");
  EXPECT_EQ(h.client(outer).sent, ServerHarness::kPageS);
  EXPECT_EQ(h.client(held).sent, ServerHarness::kPageS);
}

// The operator closes Window1 while step 2's box is open: the move stops unanswered, and the move
// held behind it is not begun (its pause alone could hold the ending program for 10 s).
TEST(NestedRequests, ClosingTheWindowInAMoveEndsItUnansweredAndBeginsNoHeldMove) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X5 HTTP/1.1\r\n\r\n");
  SocketHandle held = 0;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 1) {
      held = h.connect("GET /s?e=2&p=9000&Y5 HTTP/1.1\r\n\r\n");
      h.event(held, os::kFdRead);
    }
    if (h.os.boxes.size() == 2) h.os.quitPosted = true;
  };
  h.event(outer, os::kFdRead);
  EXPECT_EQ(h.os.stepLetters(), "BB");
  for (SocketHandle s : {outer, held}) {
    EXPECT_EQ(h.client(s).sent, "") << s;
    EXPECT_TRUE(h.client(s).closed) << s;
  }
  EXPECT_TRUE(h.os.sleeps.empty());
  EXPECT_EQ(firstAt(h.os.log, "SetDlgItemInt 1007"), -1);  // the held request was never parsed
  EXPECT_EQ(h.server.pagePath.letter(), 's');
  EXPECT_FALSE(h.server.moveRunning);
}

}  // namespace

namespace {
// The running move's own request, read again after a request nested in its first step's box was
// received: its bytes and count are still its own.
TEST(NestedRequests, ARequestNestedInABoxLeavesTheRunningRequestsBytesAlone) {
  ServerHarness h;
  const std::string running = "GET /s?e=1&X2 HTTP/1.1\r\n\r\n";
  const SocketHandle outer = h.connect(running);
  std::string afterTheBox = "unread";
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 1) {
      const SocketHandle inner = h.connect("GET /c HTTP/1.1\r\nHost: a\r\n\r\n");
      h.event(inner, os::kFdRead);
    }
    if (h.os.boxes.size() == 2) {
      const RequestBuffer& own = h.server.connections.find(outer)->request;
      afterTheBox.assign(reinterpret_cast<const char*>(own.bytes), own.count);
    }
  };
  h.event(outer, os::kFdRead);
  EXPECT_EQ(afterTheBox, running);
}
}  // namespace
