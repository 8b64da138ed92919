// Requests that arrive inside a move: the trace box of every step runs a message loop, which
// hands further socket events to the server before the move has ended.
#include <gtest/gtest.h>

#include <deque>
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

// Held requests run one per turn of the message loop: the move's end posts the first turn, each
// turn goes once to the back of the queue, then routes one held request and posts the next.
// Between two of them the loop serves whatever came meanwhile, the state answer too, and a
// motion request that came between turns waits behind those held before it.
TEST(NestedRequests, HeldRequestsRunOnePerTurnOfTheMessageLoop) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X1 HTTP/1.1\r\n\r\n");
  std::vector<SocketHandle> held;
  duringStep(h, 1, [&] {
    for (int i = 0; i < 3; ++i) {
      held.push_back(
          h.connect("GET /s?e=0&p=10000&X" + std::to_string(100 + i) + " HTTP/1.1\r\n\r\n"));
      h.event(held.back(), os::kFdRead);
    }
  });
  // The outer move's event alone, as the window procedure gets it: no posted message dispatched.
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, outer, os::kFdRead);
  EXPECT_EQ(h.client(outer).sent, ServerHarness::kPageS);
  ASSERT_EQ(h.os.postedMessages(), (std::deque<unsigned>{WM_SERVER_HELD}));
  EXPECT_TRUE(h.os.sleeps.empty());  // no held request has run yet

  // A connection accepted and read in the window procedure, the posted turn still queued.
  h.os.pendingConnections.push_back("GET /s?e=0&X200 HTTP/1.1\r\n\r\n");
  const SocketHandle between = h.os.nextSocket;
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, h.server.listener,
                  os::kFdAccept);
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, between, os::kFdRead);
  EXPECT_EQ(h.client(between).sent, "");  // held behind the three
  for (int turn = 0; turn < 3; ++turn) {
    SCOPED_TRACE(turn);
    // First the turn goes to the back of the queue, behind what came meanwhile.
    ASSERT_EQ(h.os.posted.size(), 1u);
    h.os.posted.pop_front();
    dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_HELD, 0, 0);
    EXPECT_EQ(h.os.sleeps.size(), static_cast<std::size_t>(turn));
    // The loop's turn between two held requests: the state answer is served.
    h.os.pendingConnections.push_back("GET /q HTTP/1.1\r\n\r\n");
    const SocketHandle state = h.os.nextSocket;
    dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, h.server.listener,
                    os::kFdAccept);
    dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, state, os::kFdRead);
    EXPECT_EQ(h.client(state).sent.rfind("HTTP/1.1 200 OK", 0), 0u);
    // Then it runs one held request.
    ASSERT_EQ(h.os.posted.size(), 1u);
    h.os.posted.pop_front();
    dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_HELD, 0, 0);
    EXPECT_EQ(h.os.sleeps.size(), static_cast<std::size_t>(turn + 1));  // one pause per turn
    EXPECT_EQ(h.client(held[turn]).sent, ServerHarness::kPageS);
    if (turn + 1 < 3) {
      EXPECT_EQ(h.client(held[turn + 1]).sent, "");
    }
  }
  h.dispatchPosted();
  EXPECT_EQ(h.client(between).sent, ServerHarness::kPageS);
  EXPECT_EQ(h.state.x, 200u);
  EXPECT_EQ(h.server.held.size(), 0u);
  EXPECT_TRUE(h.os.posted.empty());
}

// A turn dispatched by a box of a running move does nothing; a posted turn that is lost (Wine's
// box loop can drop a queued message) is posted again by the server's timer.
TEST(NestedRequests, ALostOrEarlyTurnDelaysTheHeldRequestsButLosesNone) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X2 HTTP/1.1\r\n\r\n");
  SocketHandle held = 0;
  duringStep(h, 1, [&] {
    held = h.connect("GET /s?e=2&X3 HTTP/1.1\r\n\r\n");
    h.event(held, os::kFdRead);
    dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_HELD, 0, 0);  // too early
    EXPECT_EQ(h.client(held).sent, "");
  });
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, outer, os::kFdRead);
  EXPECT_EQ(h.os.stepLetters(), "BB");
  h.os.posted.clear();  // lost
  h.os.now += kIdleCheckMs;
  h.timer(kIdleTimerId);
  EXPECT_EQ(h.os.stepLetters(), "BBB");
  EXPECT_EQ(h.client(held).sent, ServerHarness::kPageS);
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

namespace {
// Stop from another connection in step 3's box of a 10-step move: the move ends there with 2
// bytes written, its request is closed unanswered (as for a vanished device), the move held
// behind it is dropped unanswered and never parsed, the Stop is answered with the state that
// says where the move stopped, and the next move starts from where the machine was left.
TEST(NestedRequests, StopEndsTheMoveAtTheBoxUpAndDropsTheHeldMoves) {
  ServerHarness h;
  h.os.files[kCom1] = "";
  h.request("GET /o?COM1 HTTP/1.1\r\n\r\n");  // ">": the link opens (its result box closes)
  ASSERT_TRUE(h.link.isOpen());
  const std::size_t boxesBefore = h.os.boxes.size();
  const SocketHandle outer = h.connect("GET /s?e=4&X10 HTTP/1.1\r\n\r\n");
  SocketHandle held = 0, stop = 0;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    const std::size_t box = h.os.boxes.size() - boxesBefore;
    if (box == 1) {
      held = h.connect("GET /s?e=5&p=9000&Y5 HTTP/1.1\r\n\r\n");
      h.event(held, os::kFdRead);
    }
    if (box == 3) {
      stop = h.connect("GET /t HTTP/1.1\r\n\r\n");
      h.event(stop, os::kFdRead);
    }
  };
  h.event(outer, os::kFdRead);
  EXPECT_EQ(h.os.boxes.size() - boxesBefore, 3u);
  EXPECT_EQ(h.os.written(kCom1), "BB");
  for (SocketHandle s : {outer, held}) {
    EXPECT_EQ(h.client(s).sent, "") << s;
    EXPECT_TRUE(h.client(s).closed) << s;
  }
  EXPECT_EQ(firstAt(h.os.log, "SetDlgItemInt 1007 5"), -1);  // the held request was never parsed
  const std::string& answer = h.client(stop).sent;
  EXPECT_NE(answer.find("\"written\":{\"x\":2,\"y\":0}"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"move\":{\"running\":true,\"done\":2,\"planned\":10,\"stopped\":true}"),
            std::string::npos)
      << answer;
  EXPECT_EQ(h.server.held.size(), 0u);
  EXPECT_FALSE(h.server.moveRunning);
  // Once it has ended the state says so, and the machine goes on from X 2.
  const std::string after = h.request("GET /q HTTP/1.1\r\n\r\n");
  EXPECT_NE(after.find("\"move\":{\"running\":false,\"done\":2,\"planned\":10,\"stopped\":true}"),
            std::string::npos)
      << after;
  h.os.onMessageBox = nullptr;
  EXPECT_EQ(h.request("GET /s?e=6&X5 HTTP/1.1\r\n\r\n"), ServerHarness::kPageS);
  EXPECT_EQ(h.os.written(kCom1), "BBBBB");
}

// A Stop between two held moves' turns (no move running) drops the held ones all the same.
TEST(NestedRequests, StopBetweenTurnsDropsTheHeldMoves) {
  ServerHarness h;
  const SocketHandle outer = h.connect("GET /s?e=1&X1 HTTP/1.1\r\n\r\n");
  std::vector<SocketHandle> held;
  duringStep(h, 1, [&] {
    for (int i = 0; i < 2; ++i) {
      held.push_back(h.connect("GET /s?e=2&X" + std::to_string(5 + i) + " HTTP/1.1\r\n\r\n"));
      h.event(held.back(), os::kFdRead);
    }
  });
  // The outer move's event alone: the held moves' turn stays queued.
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, outer, os::kFdRead);
  ASSERT_EQ(h.server.held.size(), 2u);
  h.os.pendingConnections.push_back("GET /t HTTP/1.1\r\n\r\n");
  const SocketHandle stop = h.os.nextSocket;
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, h.server.listener,
                  os::kFdAccept);
  dispatchWindow1(h.program, ServerHarness::kWindow, WM_SERVER_SOCKET, stop, os::kFdRead);
  EXPECT_NE(h.client(stop).sent.find("\"held\":0"), std::string::npos) << h.client(stop).sent;
  h.dispatchPosted();
  for (SocketHandle s : held) {
    EXPECT_EQ(h.client(s).sent, "") << s;
    EXPECT_TRUE(h.client(s).closed) << s;
  }
  EXPECT_EQ(h.os.stepLetters(), "B");
}
}  // namespace
