#include "server/control_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "server/socket_io.h"
#include "tests/unit/server_harness.h"

namespace {

const std::string kGetC = "GET /c HTTP/1.1\r\nHost: cnc\r\n\r\n";
const std::string kGetX = "GET /x HTTP/1.1\r\nHost: cnc\r\n\r\n";
// A request whose body is announced but not sent (yet): its client may still be sending.
const std::string kGetCWithBody = "GET /c HTTP/1.1\r\nContent-Length: 5\r\n\r\n";

long count(const std::vector<std::string>& log, const std::string& line) {
  return std::count(log.begin(), log.end(), line);
}

// --- Start ----------------------------------------------------------------------------------

TEST(StartServer, ListensOnPort80OfEveryInterfaceWithEventsRegisteredFirst) {
  ServerHarness h;
  // The machine's setup and the last run's record are loaded first, so no request can find them
  // empty.
  const std::string settings = "C:\\Users\\op\\AppData\\Local\\Redo-Velto\\settings.txt";
  const std::string run = "C:\\Users\\op\\AppData\\Local\\Redo-Velto\\run.txt";
  EXPECT_EQ(h.os.log,
            (std::vector<std::string>{
                "SettingsPlace", "CreateFile " + settings, "PathStamp " + settings,
                "CreateFile " + run, "PathStamp " + run, "WSAStartup 257", "socket 2 1 0",
                "WSAAsyncSelect 100 1124 40", "bind 100 2 20480 0", "listen 100 2147483647",
                "SetTimer 1125", "GetComputerNameEx 1", "GetComputerNameEx 3"}));
  EXPECT_EQ(h.os.timers.at(kAcceptTimerId), kAcceptCheckMs);
  EXPECT_EQ(h.server.listener, 100u);
  const SocketAddressV4& address = h.os.boundAddress;
  EXPECT_EQ(address.family, 2);
  EXPECT_EQ(address.port, 0x5000);  // htons(80)
  EXPECT_EQ(address.address, 0u);
  EXPECT_TRUE(std::all_of(std::begin(address.zero), std::end(address.zero),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST(StartServer, EachFailureEndsTheStartSilently) {
  const struct {
    const char* name;
    bool failSocket, failAsyncSelect, failBind;
    std::size_t calls;  // how much of the full start runs
  } failures[] = {
      {"socket", true, false, false, 2},
      {"WSAAsyncSelect", false, true, false, 3},
      {"bind", false, false, true, 4},
  };
  const std::vector<std::string> full = {"WSAStartup 257", "socket 2 1 0",
                                         "WSAAsyncSelect 100 1124 40", "bind 100 2 20480 0",
                                         "listen 100 2147483647"};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    FakeOs os;
    os.failSocket = f.failSocket;
    os.failAsyncSelect = f.failAsyncSelect;
    os.failBind = f.failBind;
    Program program(os);
    startServer(program.server, ServerHarness::kWindow);
    EXPECT_EQ(os.log, std::vector<std::string>(full.begin(), full.begin() + f.calls));
    EXPECT_TRUE(os.boxes.empty());
  }
}

// --- Accept ---------------------------------------------------------------------------------

// FD_ACCEPT comes again only after an accept(): were one lost, the listener's check still takes in
// the connections waiting, and the server goes on serving.
TEST(SocketEvents, TheListenersCheckAcceptsConnectionsWhoseAcceptEventWasLost) {
  ServerHarness h;
  h.os.pendingConnections.push_back(kGetC);
  h.os.pendingConnections.push_back(kGetC);
  h.timer(kAcceptTimerId);
  EXPECT_TRUE(h.os.pendingConnections.empty());
  ASSERT_EQ(h.server.connections.find(101) != nullptr, true);
  ASSERT_EQ(h.server.connections.find(102) != nullptr, true);
  h.event(101, os::kFdRead);
  EXPECT_EQ(h.client(101).sent, h.page('c'));
  h.timer(kAcceptTimerId);  // nothing waits: no change
  EXPECT_EQ(h.server.connections.find(103), nullptr);
}

// FD_WRITE is not asked for yet: see SlowClients.WriteEventsAreAskedForOnlyAfterAShortSend.
TEST(SocketEvents, AcceptRegistersReadAndCloseWhateverTheHighHalfCarries) {
  ServerHarness h;
  h.os.log.clear();
  h.os.pendingConnections.push_back("");
  h.event(h.server.listener, os::kFdAccept, 10055);
  EXPECT_EQ(h.os.log, (std::vector<std::string>{"accept 100", "WSAAsyncSelect 101 1124 33",
                                                "SetTimer 1124"}));
  EXPECT_EQ(h.os.timers.at(kIdleTimerId), kIdleCheckMs);

  h.os.log.clear();
  h.event(h.server.listener, os::kFdAccept);  // no connection waiting: accept fails
  EXPECT_EQ(h.os.log, std::vector<std::string>{"accept 100"});
}

// Clients that connect and send nothing must not lock out the next one until the idle check
// closes them. The tick count wraps while they wait: the oldest is the one accepted before it.
TEST(SocketEvents, AFullTableMakesRoomByClosingTheConnectionIdleLongest) {
  ServerHarness h;
  h.os.now = 0xFFFFFF00u;
  const SocketHandle oldest = h.connect("");
  h.os.now = 0x10;
  const SocketHandle second = h.connect("");
  for (std::size_t i = 2; i < kMaxConnections; ++i) h.connect("");
  h.os.now = 0x20;
  const SocketHandle newcomer = h.connect(kGetC);
  EXPECT_EQ(h.os.now, 0x20u);  // the idle one was closed without waiting on it
  EXPECT_TRUE(h.client(oldest).closed);
  EXPECT_EQ(h.client(oldest).sent, "");
  EXPECT_FALSE(h.client(second).closed);
  EXPECT_FALSE(h.client(newcomer).closed);
  h.event(newcomer, os::kFdRead);
  EXPECT_EQ(h.client(newcomer).sent, ServerHarness::kPageC);
}

// Readers too slow to be dropped for stalling, each taking a little of its page now and then, must
// not keep the panel's poll out: with every slot sending, a newcomer takes the slot of the one
// whose answer has been going out longest, which is reset (its page is cut).
TEST(SocketEvents, AFullTableOfSlowReadersMakesRoomByResettingTheOneSendingLongest) {
  ServerHarness h;
  std::vector<SocketHandle> readers;
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    h.os.now = static_cast<std::uint32_t>(100 + i);
    readers.push_back(h.connect(kGetC));
    h.client(readers.back()).sendRoom = 4;
    h.event(readers.back(), os::kFdRead);
    ASSERT_EQ(h.server.connections.find(readers.back())->state, ConnectionState::Sending);
  }
  // The oldest makes the most progress; the others sent only their first bytes.
  h.os.now = 5000;
  h.client(readers[0]).sendRoom = 10;
  h.event(readers[0], os::kFdWrite);
  const SocketHandle poll = h.connect("GET /q HTTP/1.1\r\n\r\n");
  h.event(poll, os::kFdRead);
  EXPECT_EQ(h.client(poll).sent.rfind("HTTP/1.1 200 OK", 0), 0u);
  EXPECT_TRUE(h.client(readers[0]).closed);
  EXPECT_TRUE(h.client(readers[0]).reset);
  for (std::size_t i = 1; i < readers.size(); ++i) EXPECT_FALSE(h.client(readers[i]).closed) << i;
  EXPECT_EQ(h.os.liveBlocks(), static_cast<int>(kMaxConnections) - 1);  // its page was released
}

// Connections arrive in bursts: a second newcomer may be accepted before the first one's request
// event has come. The first, waiting only for that event, must not give way to it while slow
// readers hold the rest; a client idle for longer than a request takes to come still goes first.
TEST(SocketEvents, ANewcomerSparesAConnectionJustAcceptedWhileAnswersGoOut) {
  struct Case {
    const char* what;
    std::uint32_t idleSince;  // when the Waiting connection was accepted, ms
    bool idleCrowdedOut;      // whether the newcomer takes its slot, not the oldest sender's
  };
  const Case cases[] = {
      {"a poll accepted in the same burst", 5000, false},
      {"a poll accepted just within the grace", 5000 - kRequestGraceMs + 1, false},
      {"an idle client, for the grace", 5000 - kRequestGraceMs, true},
      {"an idle client older than every sender", 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerHarness h;
    auto connectWaiting = [&h, &c] {
      h.os.now = c.idleSince;
      return h.connect("GET /q HTTP/1.1\r\n\r\n");
    };
    SocketHandle waiting = c.idleSince < 100 ? connectWaiting() : os::kInvalidSocket;
    std::vector<SocketHandle> readers;
    for (std::size_t i = 0; i + 1 < kMaxConnections; ++i) {
      h.os.now = static_cast<std::uint32_t>(100 + i);
      readers.push_back(h.connect(kGetC));
      h.client(readers.back()).sendRoom = 4;
      h.event(readers.back(), os::kFdRead);
    }
    if (waiting == os::kInvalidSocket) waiting = connectWaiting();
    h.os.now = 5000;
    const SocketHandle newcomer = h.connect(kGetC);
    EXPECT_EQ(h.client(waiting).closed, c.idleCrowdedOut);
    EXPECT_EQ(h.client(readers[0]).closed, !c.idleCrowdedOut);
    EXPECT_EQ(h.client(readers[0]).reset, !c.idleCrowdedOut);
    for (std::size_t i = 1; i < readers.size(); ++i) EXPECT_FALSE(h.client(readers[i]).closed) << i;
    EXPECT_FALSE(h.client(newcomer).closed);
    if (!c.idleCrowdedOut) {
      h.event(waiting, os::kFdRead);
      EXPECT_EQ(h.client(waiting).sent.rfind("HTTP/1.1 200 OK", 0), 0u);
    }
  }
}

TEST(SocketEvents, ANewConnectionIsClosedAtOnceWhenNoSlotHoldsAnIdleOne) {
  ServerHarness h;
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    // As requests waiting behind a move would be.
    h.server.connections.find(h.connect(""))->state = ConnectionState::Held;
  }
  const SocketHandle extra = h.connect(kGetC);
  EXPECT_TRUE(h.client(extra).closed);
  EXPECT_EQ(h.client(extra).sent, "");
  EXPECT_FALSE(h.client(extra - 1).closed);
}

// --- Receive and route ----------------------------------------------------------------------

TEST(SocketEvents, WriteBeforeTheDataWaitsForTheReadEvent) {
  ServerHarness h;
  const SocketHandle s = h.connect("");
  h.event(s, os::kFdWrite);
  EXPECT_EQ(h.client(s).sent, "");
  EXPECT_FALSE(h.client(s).closed);
  h.client(s).incoming = kGetC;
  h.event(s, os::kFdRead);
  EXPECT_EQ(h.client(s).sent, ServerHarness::kPageC);
  EXPECT_TRUE(h.client(s).closed);
}

TEST(SocketEvents, WriteAfterTheDataServesTheRequestAndTheReadEventFindsItDone) {
  ServerHarness h;
  const SocketHandle s = h.connect(kGetC);
  h.event(s, os::kFdWrite);
  EXPECT_EQ(h.client(s).sent, ServerHarness::kPageC);
  EXPECT_TRUE(h.client(s).closed);
  const std::size_t before = h.os.log.size();
  h.event(s, os::kFdRead);
  EXPECT_EQ(h.os.log.size(), before);  // no receive, no answer, no close
}

// Both FD_WRITE events come before both FD_READ events, with the requests already there or
// arriving in between; each connection is answered once, for its own request.
TEST(SocketEvents, TwoConnectionsWhoseWriteEventsComeFirstAreEachAnsweredForTheirOwnRequest) {
  for (bool dataFirst : {true, false}) {
    SCOPED_TRACE(dataFirst);
    ServerHarness h;
    const SocketHandle a = h.connect(dataFirst ? kGetC : "");
    const SocketHandle b = h.connect(dataFirst ? kGetX : "");
    h.event(a, os::kFdWrite);
    h.event(b, os::kFdWrite);
    if (!dataFirst) {
      h.client(a).incoming = kGetC;
      h.client(b).incoming = kGetX;
    }
    h.event(a, os::kFdRead);
    h.event(b, os::kFdRead);
    EXPECT_EQ(h.client(a).sent, ServerHarness::kPageC);
    EXPECT_EQ(h.client(b).sent, std::string(ReadyResponse) + ServerHarness::kPageC);
    EXPECT_EQ(count(h.os.log, "send " + std::to_string(a) + " " +
                                  std::to_string(std::string(ServerHarness::kPageC).size())),
              1);
  }
}

TEST(SocketEvents, AReadEventWithAnErrorCodeIsHandledLikeAPlainOne) {
  ServerHarness h;
  const SocketHandle s = h.connect(kGetC);
  h.event(s, os::kFdRead, 10053);
  EXPECT_EQ(h.client(s).sent, ServerHarness::kPageC);
  EXPECT_EQ(h.server.pagePath.letter(), 'c');
}

TEST(SocketEvents, CloseBeforeAnyRequestReleasesTheConnectionUnanswered) {
  ServerHarness h;
  const SocketHandle s = h.connect("");
  h.event(s, os::kFdWrite);
  h.client(s).peerClosed = true;
  h.event(s, os::kFdClose);
  EXPECT_TRUE(h.client(s).closed);
  EXPECT_EQ(h.client(s).sent, "");
  EXPECT_EQ(h.server.connections.find(s), nullptr);
  EXPECT_EQ(h.os.openFileHandles(), 0);
}

// A client that sent its request and shut down its side: its close event may be the first one
// handled, with the request still unread.
TEST(SocketEvents, ACloseEventWithTheRequestUnreadAnswersIt) {
  ServerHarness h;
  const SocketHandle s = h.connect(kGetC);
  h.client(s).peerClosed = true;
  h.event(s, os::kFdClose);
  EXPECT_EQ(h.client(s).sent, ServerHarness::kPageC);
  EXPECT_TRUE(h.client(s).closed);
}

TEST(SocketEvents, AConnectionResetBeforeItsRequestIsReleased) {
  constexpr int kWsaEConnReset = 10054;
  ServerHarness h;
  const SocketHandle s = h.connect("");
  h.client(s).recvError = kWsaEConnReset;
  h.event(s, os::kFdClose, kWsaEConnReset);
  EXPECT_TRUE(h.client(s).closed);
  EXPECT_EQ(h.client(s).sent, "");
  EXPECT_EQ(h.server.connections.find(s), nullptr);
}

TEST(SocketEvents, EventsForAClosedConnectionHaveNoEffect) {
  ServerHarness h;
  const SocketHandle s = h.connect(kGetC);
  h.event(s, os::kFdRead);
  ASSERT_TRUE(h.client(s).closed);
  const std::vector<std::string> log = h.os.log;
  for (long code : {os::kFdRead, os::kFdWrite, os::kFdClose}) h.event(s, code);
  EXPECT_EQ(h.os.log, log);
}

// Windows Sockets may hand the next connection the socket number just closed while events of
// the old one still wait in the queue.
TEST(SocketEvents, StaleEventsOnAReusedSocketNumberLeaveTheNewConnectionAlone) {
  ServerHarness h;
  const SocketHandle old = h.connect(kGetX);
  h.event(old, os::kFdRead);
  ASSERT_TRUE(h.client(old).closed);
  h.os.nextSocket = old;
  const SocketHandle reused = h.connect("");
  ASSERT_EQ(reused, old);
  for (long code : {os::kFdWrite, os::kFdRead, os::kFdClose}) h.event(reused, code);
  EXPECT_FALSE(h.client(reused).closed);
  EXPECT_EQ(h.client(reused).sent, "");

  h.client(reused).incoming = kGetC;
  h.event(reused, os::kFdRead);
  EXPECT_EQ(h.client(reused).sent, ServerHarness::kPageC);
  const std::size_t before = h.os.log.size();
  h.event(reused, os::kFdClose);
  EXPECT_EQ(h.os.log.size(), before);
}

TEST(SocketEvents, ARequestOfMoreThan1024BytesIsRoutedOnceByItsFirst1024) {
  ServerHarness h;
  const std::string request =
      kGetC.substr(0, kGetC.size() - 2) + "Cookie: " + std::string(3000, 'k') + "\r\n\r\n";
  const SocketHandle s = h.connect(request);
  h.event(s, os::kFdRead);
  EXPECT_EQ(h.client(s).sent, ServerHarness::kPageC);
  // A full buffer is never taken for the whole request: shut down and read off, not closed at once.
  EXPECT_TRUE(h.client(s).shutDown);
  EXPECT_EQ(h.client(s).incoming, "");  // the rest was read off before the close
  const std::size_t before = h.os.log.size();
  h.event(s, os::kFdRead);  // queued for the bytes past 1024
  EXPECT_EQ(h.os.log.size(), before);
}

TEST(SocketEvents, AnAnswerTheSocketTakesInPartsArrivesWhole) {
  ServerHarness h;
  h.os.files["C:\\s"] = std::string(20000, 's');
  h.os.files["C:\\c"] = std::string(20000, 'c');
  const SocketHandle s = h.connect(kGetX);
  h.client(s).sendLimit = 1500;  // ReadyResponse in one send, the page in fourteen
  h.event(s, os::kFdRead);
  const SocketHandle t = h.connect(kGetC);
  h.client(t).sendLimit = 0;  // full: nothing goes until its FD_WRITE
  h.event(t, os::kFdRead);
  EXPECT_EQ(h.client(s).sent, std::string(ReadyResponse) + h.page('s'));
  EXPECT_EQ(h.client(t).sent, "");
  h.client(t).sendLimit = -1;
  h.event(t, os::kFdWrite);
  EXPECT_EQ(h.client(t).sent, h.page('c'));
  EXPECT_TRUE(h.client(t).closed);
  EXPECT_EQ(h.server.connections.find(t), nullptr);
}

// --- Ending a connection -------------------------------------------------------------------

// An answer: the page read afresh into memory and its file closed before the first send (a
// client that reads slowly must not keep the file from the next request), sent whole from the
// bytes the read delivered. A request read whole by a receive that found the socket empty, answered
// in that same event, leaves nothing to read: its connection is closed at once, in order. A page
// that cannot be read sends nothing; the connection ends all the same.
TEST(Ending, APageIsSentThenAConnectionReadWholeClosesAtOnce) {
  const std::string page = ServerHarness::kPageC;
  const std::string n = std::to_string(page.size());
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present);
    ServerHarness h;
    if (!present) h.os.files.erase("C:\\c");
    const SocketHandle s = h.connect(kGetC);
    const std::string socket = std::to_string(s);
    h.event(s, os::kFdRead);
    const auto from = std::find(h.os.log.begin(), h.os.log.end(), "CreateFile C:\\c");
    ASSERT_NE(from, h.os.log.end());
    const std::vector<std::string> expected =
        present ? std::vector<std::string>{"CreateFile C:\\c",
                                           "PathStamp C:\\c",
                                           "GetFileSize",
                                           "FileTimes",
                                           "GlobalAlloc 0 " + n,
                                           "GlobalLock",
                                           "ReadFile " + n,
                                           "CloseHandle",
                                           "send " + socket + " " + n,
                                           "GlobalUnlock",
                                           "GlobalFree",
                                           "closesocket " + socket}
                : std::vector<std::string>{"CreateFile C:\\c", "closesocket " + socket};
    EXPECT_EQ(std::vector<std::string>(from, h.os.log.end()), expected);
    EXPECT_EQ(h.client(s).sent, present ? page : "");
    EXPECT_TRUE(h.client(s).closed);
    EXPECT_FALSE(h.client(s).shutDown);
    EXPECT_EQ(h.server.connections.find(s), nullptr);
    EXPECT_EQ(h.os.openFileHandles(), 0);
  }
}

// An answer that waited for room gave its client time to send more: the close asks the socket
// first, and closes at once only when nothing waits.
TEST(Ending, AnAnswerThatWaitedForRoomAsksTheSocketBeforeTheClose) {
  for (const bool more : {false, true}) {
    SCOPED_TRACE(more);
    ServerHarness h;
    const SocketHandle s = h.connect(kGetC);
    const std::string socket = std::to_string(s);
    h.client(s).sendLimit = 0;  // full: the answer waits for FD_WRITE
    h.event(s, os::kFdRead);
    ASSERT_FALSE(h.client(s).closed);
    if (more) h.client(s).incoming = "GET /x HTTP/1.1\r\n\r\n";
    h.client(s).sendLimit = -1;
    const std::size_t first = h.os.log.size();
    h.event(s, os::kFdWrite);
    const std::vector<std::string> log(h.os.log.begin() + static_cast<long>(first), h.os.log.end());
    EXPECT_EQ(h.client(s).sent, ServerHarness::kPageC);
    EXPECT_EQ(std::count(log.begin(), log.end(), "bytesWaiting " + socket), 1);
    EXPECT_EQ(h.client(s).shutDown, more);
    EXPECT_TRUE(h.client(s).closed);
    EXPECT_EQ(h.client(s).incoming, "");
  }
}

// A request whose client may still be sending ends with the reset-free close that reads off: its
// sending side shut down, what the client sent read off before the close.
TEST(Ending, ARequestThatMayStillBeSendingIsReadOffBeforeTheClose) {
  const struct {
    const char* why;
    std::string request;
    std::string later;  // bytes the client sends while the request's move runs
  } requests[] = {
      {"its head has not ended", "GET /c HTTP/1.1\r\nHost: cnc\r\n", ""},
      {"a body is announced", kGetCWithBody, ""},
      {"a chunked body is announced", "GET /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", ""},
      {"it fills the buffer", "GET /c HTTP/1.1\r\nCookie: " + std::string(2000, 'k') + "\r\n\r\n",
       ""},
      {"more came after it was read", "GET /s?e=1&p=0&X1 HTTP/1.1\r\n\r\n",
       "GET /c HTTP/1.1\r\n\r\n"},
  };
  for (const auto& row : requests) {
    SCOPED_TRACE(row.why);
    ServerHarness h;
    const SocketHandle s = h.connect(row.request);
    h.os.onMessageBox = [&](const FakeOs::Box&) { h.client(s).incoming += row.later; };
    h.event(s, os::kFdRead);
    h.os.onMessageBox = nullptr;
    EXPECT_FALSE(h.client(s).sent.empty());
    EXPECT_TRUE(h.client(s).shutDown);
    EXPECT_TRUE(h.client(s).closed);
    EXPECT_EQ(h.client(s).incoming, "");
  }
}

// --- Draining after the answer ---------------------------------------------------------------

// Whether any call waited on a socket.
bool anyWait(const std::vector<std::string>& log) {
  return std::any_of(log.begin(), log.end(),
                     [](const std::string& line) { return line.rfind("wait", 0) == 0; });
}

// A client that stays after its answer holds nobody up: the server does not wait for it, serves
// others meanwhile, reads off what it still sends without routing it, and closes it at its close.
TEST(Draining, AClientThatStaysIsReadOffOnItsEventsAndClosedAtItsClose) {
  ServerHarness h;
  const SocketHandle stays = h.connect(kGetCWithBody);
  h.client(stays).closesOnShutdown = false;
  h.event(stays, os::kFdRead);
  EXPECT_EQ(h.client(stays).sent, ServerHarness::kPageC);
  EXPECT_TRUE(h.client(stays).shutDown);
  EXPECT_FALSE(h.client(stays).closed);
  EXPECT_FALSE(anyWait(h.os.log));
  EXPECT_EQ(h.os.now, 0u);

  EXPECT_EQ(h.request(kGetX), std::string(ReadyResponse) + ServerHarness::kPageC);

  h.client(stays).incoming = kGetX;  // late bytes on the answered connection
  h.event(stays, os::kFdRead);
  EXPECT_EQ(h.client(stays).incoming, "");
  EXPECT_EQ(h.client(stays).sent, ServerHarness::kPageC);
  EXPECT_FALSE(h.client(stays).closed);

  h.client(stays).peerClosed = true;
  h.event(stays, os::kFdClose);
  EXPECT_TRUE(h.client(stays).closed);
  EXPECT_EQ(h.server.connections.find(stays), nullptr);
  const std::vector<std::string> log = h.os.log;
  for (long code : {os::kFdRead, os::kFdWrite, os::kFdClose}) h.event(stays, code);
  EXPECT_EQ(h.os.log, log);
}

// One that neither closes nor stops sending is closed by the timer kDrainMs after its answer; the
// timer runs again for it although it had stopped during the move that answered it.
TEST(Draining, TheTimerClosesAClientThatNeverClosesAfterKDrainMs) {
  ServerHarness h;
  const SocketHandle stays =
      h.connect("GET /s?e=1&p=0&X1&Y0&Z0 HTTP/1.1\r\nContent-Length: 4\r\n\r\n");
  h.client(stays).closesOnShutdown = false;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    h.os.now = 4000;  // the move takes a while: nothing is left for the timer to watch
    h.timer(kIdleTimerId);
  };
  h.event(stays, os::kFdRead);
  ASSERT_EQ(h.client(stays).sent, ServerHarness::kPageS);
  ASSERT_FALSE(h.client(stays).closed);
  EXPECT_EQ(h.os.timers.count(kIdleTimerId), 1u);

  h.os.now = 4000 + kDrainMs - 1;
  h.timer(kIdleTimerId);
  EXPECT_FALSE(h.client(stays).closed);
  h.os.now = 4000 + kDrainMs;
  h.timer(kIdleTimerId);
  EXPECT_TRUE(h.client(stays).closed);
  EXPECT_EQ(h.server.connections.find(stays), nullptr);
  EXPECT_EQ(h.os.timers.count(kIdleTimerId), 0u);
}

// --- Idle connections -----------------------------------------------------------------------

TEST(IdleTimer, ClosesAConnectionWithNoRequestAfter30Seconds) {
  ServerHarness h;
  const SocketHandle idle = h.connect("");
  h.os.now = 20000;
  const SocketHandle later = h.connect("");
  const SocketHandle answered = h.connect(kGetC);
  h.event(answered, os::kFdRead);

  h.os.now = kIdleCloseMs - 1;
  h.timer(kIdleTimerId);
  EXPECT_FALSE(h.client(idle).closed);

  h.os.now = kIdleCloseMs;
  h.timer(kAcceptTimerId);  // the listener's check ends no idle connection
  EXPECT_FALSE(h.client(idle).closed);
  h.timer(kIdleTimerId);
  EXPECT_TRUE(h.client(idle).closed);
  EXPECT_EQ(h.client(idle).sent, "");
  EXPECT_FALSE(h.client(later).closed);
  EXPECT_EQ(h.os.timers.count(kIdleTimerId), 1u);

  h.os.now = 20000 + kIdleCloseMs;
  h.timer(kIdleTimerId);
  EXPECT_TRUE(h.client(later).closed);
  EXPECT_EQ(h.os.timers.count(kIdleTimerId), 0u);  // nothing left to watch

  h.connect("");
  EXPECT_EQ(h.os.timers.count(kIdleTimerId), 1u);
}

// A client that has gone dead never closes its side: waiting for it would block the window's
// thread for every idle connection closed. Bytes that arrived just then are read off, so the close
// is still orderly.
TEST(IdleTimer, ClosesIdleConnectionsInOrderWithoutWaitingOnThem) {
  ServerHarness h;
  std::vector<SocketHandle> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(h.connect(""));
  h.client(idle[3]).incoming = "GET";  // arrived as the check runs; its FD_READ is still queued
  h.os.log.clear();
  h.os.now = kIdleCloseMs;
  h.timer(kIdleTimerId);
  EXPECT_EQ(h.os.now, kIdleCloseMs);
  for (SocketHandle s : idle) {
    EXPECT_TRUE(h.client(s).shutDown);
    EXPECT_TRUE(h.client(s).closed);
    EXPECT_EQ(h.client(s).sent, "");
    EXPECT_EQ(h.client(s).incoming, "");
  }
  EXPECT_FALSE(anyWait(h.os.log));
}

}  // namespace

namespace {

// --- Answers the socket does not take at once -------------------------------------------------

const std::string kBigPage(200000, 'b');

// The window's thread never waits on a client: a client that takes nothing keeps its answer in
// its own page buffer while others are served, gets it as the socket takes it, and one that
// takes nothing for ten seconds is dropped with a reset.
TEST(SlowClients, AnAnswerWaitsInItsOutboxNotOnTheThread) {
  ServerHarness h;
  h.os.files["C:\\a"] = kBigPage;
  const SocketHandle slow = h.connect("GET / HTTP/1.1\r\n\r\n");
  h.client(slow).sendRoom = 0;  // takes nothing yet
  h.event(slow, os::kFdRead);
  EXPECT_EQ(h.client(slow).sent, "");
  EXPECT_FALSE(h.client(slow).closed);
  EXPECT_EQ(h.pageBuffersHeld(), 1u);
  EXPECT_EQ(h.os.openFileHandles(), 0);  // the page file is free for the next request
  EXPECT_EQ(h.os.now, 0u);

  EXPECT_EQ(h.request(kGetC), h.page('c'));  // another client, served at once

  h.client(slow).sendRoom = 1000;  // takes a little
  h.event(slow, os::kFdWrite);
  EXPECT_EQ(h.client(slow).sent, kBigPage.substr(0, 1000));
  h.client(slow).sendRoom = -1;  // then all
  h.event(slow, os::kFdWrite);
  EXPECT_EQ(h.client(slow).sent, kBigPage);
  EXPECT_TRUE(h.client(slow).closed);
  EXPECT_FALSE(h.client(slow).reset);
  EXPECT_EQ(h.pageBuffersHeld(), 0u);
}

// Nearly every answer goes out in its first send, and each FD_WRITE message costs a wineserver
// round trip: a connection is registered for FD_WRITE only once a send could not take
// everything, and only once however many sends follow.
TEST(SlowClients, WriteEventsAreAskedForOnlyAfterAShortSend) {
  ServerHarness h;
  h.os.files["C:\\a"] = kBigPage;
  const long readAndClose = os::kFdRead | os::kFdClose;
  const SocketHandle quick = h.connect("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(h.client(quick).events, readAndClose);
  h.event(quick, os::kFdRead);
  EXPECT_EQ(h.client(quick).sent, kBigPage);
  EXPECT_EQ(h.client(quick).events, readAndClose);

  const SocketHandle slow = h.connect("GET / HTTP/1.1\r\n\r\n");
  const std::string askWrite = "WSAAsyncSelect " + std::to_string(slow) + " 1124 " +
                               std::to_string(readAndClose | os::kFdWrite);
  h.client(slow).sendRoom = 1000;
  h.event(slow, os::kFdRead);
  EXPECT_EQ(h.client(slow).events, readAndClose | os::kFdWrite);
  for (int room : {1000, 0, -1}) {
    h.client(slow).sendRoom = room;
    h.event(slow, os::kFdWrite);
  }
  EXPECT_EQ(h.client(slow).sent, kBigPage);
  EXPECT_TRUE(h.client(slow).closed);
  EXPECT_EQ(count(h.os.log, askWrite), 1);
}

// Answers from a page's copy share its bytes: however many clients read slowly, the page is held
// once. (Read afresh, as the page above is until its times have settled, each holds its own.)
TEST(SlowClients, AnswersFromThePageCopyShareOneBuffer) {
  ServerHarness h;
  h.os.clock = 100 * 10000000ull;
  h.os.rewrite("C:\\a", kBigPage);
  h.os.clock += 3 * 10000000ull;  // settled: the first answer's read is kept as the copy
  std::vector<SocketHandle> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(h.connect("GET / HTTP/1.1\r\n\r\n"));
    h.client(slow.back()).sendRoom = 100;
    h.event(slow.back(), os::kFdRead);
  }
  EXPECT_EQ(h.pageBuffersHeld(), 1u);
  EXPECT_EQ(count(h.os.log, "ReadFile " + std::to_string(kBigPage.size())), 1);
  for (SocketHandle s : slow) {
    h.client(s).sendRoom = -1;
    h.event(s, os::kFdWrite);
    EXPECT_EQ(h.client(s).sent, kBigPage);
  }
  EXPECT_EQ(h.pageBuffersHeld(), 0u);
}

// The state answer is written into its connection's own buffer, which the slot keeps for the
// next connection: polling clients allocate nothing once it has grown to the answer's size.
TEST(SlowClients, TheStateAnswerReusesItsSlotsBuffer) {
  ServerHarness h;
  std::size_t answerSize = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SocketHandle s = h.connect("GET /q HTTP/1.1\r\n\r\n");
    const Connection* connection = h.server.connections.find(s);
    ASSERT_NE(connection, nullptr);
    // A new connection in the slot, its buffer already as large as the last answer.
    EXPECT_GE(connection->outbox.own.capacity(), answerSize);
    const char* buffer = connection->outbox.own.data();
    h.client(s).sendRoom = 0;  // waits, so that its outbox can be looked at
    h.event(s, os::kFdRead);
    answerSize = connection->outbox.own.size();
    ASSERT_GT(answerSize, 0u);
    if (i > 0) {
      EXPECT_EQ(connection->outbox.own.data(), buffer);
    }
    h.client(s).sendRoom = -1;
    h.event(s, os::kFdWrite);
    EXPECT_TRUE(h.client(s).closed);
    EXPECT_NE(h.client(s).sent.find("\"startId\""), std::string::npos);
  }
}

// Wine's box loop can drop a queued message: without its FD_WRITE, the answer goes on at the
// server's next check.
TEST(SlowClients, ALostWriteEventDelaysTheAnswerByOneCheck) {
  ServerHarness h;
  h.os.files["C:\\a"] = kBigPage;
  const SocketHandle slow = h.connect("GET / HTTP/1.1\r\n\r\n");
  h.client(slow).sendRoom = 0;
  h.event(slow, os::kFdRead);
  h.client(slow).sendRoom = -1;  // room again, but its FD_WRITE never comes
  h.os.now += kIdleCheckMs;
  h.timer(kIdleTimerId);
  EXPECT_EQ(h.client(slow).sent, kBigPage);
  EXPECT_TRUE(h.client(slow).closed);
  EXPECT_FALSE(h.client(slow).reset);
  EXPECT_EQ(h.pageBuffersHeld(), 0u);
}

TEST(SlowClients, OneThatTakesNothingForTenSecondsIsDroppedWithAReset) {
  ServerHarness h;
  h.os.files["C:\\a"] = kBigPage;
  const SocketHandle slow = h.connect("GET / HTTP/1.1\r\n\r\n");
  h.client(slow).sendRoom = 500;
  h.os.now = 1000;
  h.event(slow, os::kFdRead);
  ASSERT_EQ(h.client(slow).sent.size(), 500u);

  h.os.now = 1000 + kStallDropMs - 1;
  h.timer(kIdleTimerId);
  EXPECT_FALSE(h.client(slow).closed);
  h.client(slow).sendRoom = 1;  // one more byte taken: ten seconds from now
  h.event(slow, os::kFdWrite);
  h.os.now += kStallDropMs - 1;
  h.timer(kIdleTimerId);
  EXPECT_FALSE(h.client(slow).closed);
  h.os.now += 1;
  h.timer(kIdleTimerId);
  EXPECT_TRUE(h.client(slow).closed);
  EXPECT_TRUE(h.client(slow).reset);
  EXPECT_FALSE(h.client(slow).shutDown);  // no orderly end that would pass a cut page for whole
  EXPECT_EQ(h.client(slow).sent.size(), 501u);
  EXPECT_EQ(h.pageBuffersHeld(), 0u);
  EXPECT_EQ(h.server.connections.find(slow), nullptr);
  const std::size_t calls = h.os.log.size();
  h.event(slow, os::kFdWrite);  // queued before the close: no effect
  EXPECT_EQ(h.os.log.size(), calls);
}

// Memory stays bounded: one page buffer per connection, and a table of kMaxConnections; a
// connection past that takes the slot of the one sending longest, whose buffer is released.
TEST(SlowClients, EveryConnectionHoldsAtMostOnePageBuffer) {
  ServerHarness h;
  h.os.files["C:\\a"] = kBigPage;
  std::vector<SocketHandle> slow;
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    slow.push_back(h.connect("GET / HTTP/1.1\r\n\r\n"));
    h.client(slow.back()).sendRoom = 0;
    h.event(slow.back(), os::kFdRead);
    h.event(slow.back(), os::kFdWrite);  // more events bring no second buffer
  }
  EXPECT_EQ(h.pageBuffersHeld(), kMaxConnections);
  const SocketHandle extra = h.connect("GET / HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(h.client(extra).closed);
  EXPECT_TRUE(h.client(slow[0]).reset);
  EXPECT_EQ(h.pageBuffersHeld(), kMaxConnections - 1);
  h.client(extra).sendRoom = 0;
  h.event(extra, os::kFdRead);
  EXPECT_EQ(h.pageBuffersHeld(), kMaxConnections);
  h.os.now = kStallDropMs;
  h.timer(kIdleTimerId);
  EXPECT_EQ(h.pageBuffersHeld(), 0u);
  for (SocketHandle s : slow) EXPECT_TRUE(h.client(s).reset);
}

// --- Every way a connection closes -----------------------------------------------------------

// Whichever way a connection ends, the same holds after: its answer's memory released, its socket
// closed once, what its client sent read off (unless it was reset), and its slot free, so that
// events queued for it before the close find nothing.
TEST(Closing, EveryPathReleasesTheAnswerClosesOnceAndFreesTheSlot) {
  const struct {
    const char* path;
    bool shutDown;  // the sending side was shut down before the close
    bool reset;
    std::function<SocketHandle(ServerHarness&)> drive;  // to the connection's close
  } paths[] = {
      {"orderly, the request read whole", false, false,
       [](ServerHarness& h) {
         const SocketHandle s = h.connect(kGetC);
         h.event(s, os::kFdRead);
         return s;
       }},
      {"orderly, read off: a body announced", true, false,
       [](ServerHarness& h) {
         const SocketHandle s = h.connect(kGetCWithBody);
         h.event(s, os::kFdRead);
         return s;
       }},
      {"drained until the client closes", true, false,
       [](ServerHarness& h) {
         const SocketHandle s = h.connect(kGetCWithBody);
         h.client(s).closesOnShutdown = false;
         h.event(s, os::kFdRead);
         h.client(s).incoming = "hello";
         h.event(s, os::kFdRead);
         h.client(s).peerClosed = true;
         h.event(s, os::kFdClose);
         return s;
       }},
      {"drained until the timer's kDrainMs", true, false,
       [](ServerHarness& h) {
         const SocketHandle s = h.connect(kGetCWithBody);
         h.client(s).closesOnShutdown = false;
         h.event(s, os::kFdRead);
         h.client(s).incoming = "hello";
         h.os.now += kDrainMs;
         h.timer(kIdleTimerId);
         return s;
       }},
      {"a drained one crowded out by a newcomer", true, false,
       [](ServerHarness& h) {
         const SocketHandle s = h.connect(kGetCWithBody);
         h.client(s).closesOnShutdown = false;
         h.event(s, os::kFdRead);
         h.client(s).incoming = "hello";
         for (std::size_t i = 1; i < kMaxConnections; ++i) {
           h.server.connections.find(h.connect(""))->state = ConnectionState::Held;
         }
         h.connect(kGetC);
         return s;
       }},
      {"idle for kIdleCloseMs", true, false,
       [](ServerHarness& h) {
         const SocketHandle s = h.connect("");
         h.os.now += kIdleCloseMs;
         h.timer(kIdleTimerId);
         return s;
       }},
      {"refused at the accept: every slot held", true, false,
       [](ServerHarness& h) {
         for (std::size_t i = 0; i < kMaxConnections; ++i) {
           h.server.connections.find(h.connect(""))->state = ConnectionState::Held;
         }
         return h.connect(kGetC);
       }},
      {"stalled for kStallDropMs: reset", false, true,
       [](ServerHarness& h) {
         h.os.files["C:\\a"] = kBigPage;
         const SocketHandle s = h.connect("GET / HTTP/1.1\r\n\r\n");
         h.client(s).sendRoom = 500;
         h.event(s, os::kFdRead);
         h.os.now += kStallDropMs;
         h.timer(kIdleTimerId);
         return s;
       }},
  };
  for (const auto& row : paths) {
    SCOPED_TRACE(row.path);
    ServerHarness h;
    const SocketHandle s = row.drive(h);
    const std::string socket = std::to_string(s);
    EXPECT_TRUE(h.client(s).closed);
    EXPECT_EQ(count(h.os.log, "closesocket " + socket), 1);
    EXPECT_EQ(h.client(s).shutDown, row.shutDown);
    EXPECT_EQ(h.client(s).reset, row.reset);
    if (!row.reset) {
      EXPECT_EQ(h.client(s).incoming, "");
    }
    EXPECT_EQ(h.server.connections.find(s), nullptr);
    EXPECT_EQ(h.pageBuffersHeld(), 0u);
    const std::size_t calls = h.os.log.size();
    for (long code : {os::kFdRead, os::kFdWrite, os::kFdClose}) h.event(s, code);
    EXPECT_EQ(h.os.log.size(), calls);
  }
}

}  // namespace
