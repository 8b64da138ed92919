// The POSIX front end against the real system: a loopback socket, a pty, a temporary folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_os.h"
#include "setup/machine_setup.h"

namespace {
// Every message the loop dispatches, recorded.
struct Recorded {
  std::vector<PosixMessage> messages;
};
std::intptr_t record(void* context, WindowHandle window, unsigned message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
  static_cast<Recorded*>(context)->messages.push_back({window, message, wParam, lParam});
  return 0;
}

constexpr unsigned kSocketMessage = os::kWmUser + 100;

struct Loopback {
  PosixFront front;
  PosixOs os{front};
  Recorded recorded;
  SocketHandle listener = os::kInvalidSocket;
  std::uint16_t port = 0;

  Loopback() {
    os.loop().procedure = record;
    os.loop().context = &recorded;
    listener = os.socket(os::kAfInet, os::kSockStream, 0);
    SocketAddressV4 address{};
    address.family = os::kAfInet;
    address.address = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(os.bind(listener, address), 0);
    EXPECT_EQ(os.listen(listener, 4), 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
    os.asyncSelect(listener, PosixOs::kMainWindow, kSocketMessage, os::kFdAccept);
  }
  int connectClient() {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return client;
  }
  // The events dispatched in a few turns of the loop: (socket, event) pairs.
  std::vector<std::pair<SocketHandle, long>> turns(int count = 5) {
    recorded.messages.clear();
    for (int i = 0; i < count; ++i) runOneTurn(os.loop(), 20);
    std::vector<std::pair<SocketHandle, long>> events;
    for (const PosixMessage& m : recorded.messages) {
      if (m.message == kSocketMessage) events.emplace_back(m.wParam, m.lParam & 0xFFFF);
    }
    return events;
  }
};

using Events = std::vector<std::pair<SocketHandle, long>>;
}  // namespace

// Each event comes once and again only after the call that re-enables it, as Windows Sockets
// posts them; a poll loop that asked for readiness all the time would spin.
TEST(PosixLoop, EventsComeOnceUntilTheCallThatReenablesThem) {
  Loopback l;
  const int client = l.connectClient();
  EXPECT_EQ(l.turns(), (Events{{l.listener, os::kFdAccept}}));
  EXPECT_EQ(l.turns(), Events{});  // not again before accept
  const SocketHandle s = l.os.accept(l.listener);
  ASSERT_NE(s, os::kInvalidSocket);
  char none[4];
  EXPECT_EQ(l.os.recv(s, none, sizeof none), os::kSocketError);
  EXPECT_TRUE(l.os.socketWouldBlock());
  l.os.asyncSelect(s, PosixOs::kMainWindow, kSocketMessage, os::kFdRead | os::kFdClose);
  EXPECT_EQ(l.turns(), Events{});  // nothing to read: no event, and no write interest asked
  ASSERT_EQ(::write(client, "GET / HTTP/1.0\r\n", 16), 16);
  EXPECT_EQ(l.turns(), (Events{{s, os::kFdRead}}));
  EXPECT_EQ(l.turns(), Events{});  // the bytes wait, but FD_READ is not posted again before recv
  char bytes[64];
  EXPECT_EQ(l.os.recv(s, bytes, 4), 4);
  EXPECT_EQ(l.turns(), (Events{{s, os::kFdRead}}));  // the rest
  EXPECT_EQ(l.os.recv(s, bytes, sizeof bytes), 12);
  ::close(client);
  EXPECT_EQ(l.turns(), (Events{{s, os::kFdClose}}));
  EXPECT_EQ(l.turns(), Events{});  // once
  l.os.closesocket(s);
}

// A message the program posts to itself at every turn (a held request's turn, a held step's
// confirmation) does not keep a socket's event out: it is posted behind the queued message at the
// next turn, as Windows posts it when it happens, not once the queue has emptied.
TEST(PosixLoop, SocketEventsComeBetweenMessagesThatPostThemselvesAgain) {
  constexpr unsigned kAgain = os::kWmUser + 7;
  struct Again {
    PosixOs* os;
    std::vector<unsigned> seen;
  };
  Loopback l;
  Again again{&l.os, {}};
  l.os.loop().context = &again;
  l.os.loop().procedure = [](void* context, WindowHandle window, unsigned message, std::uintptr_t,
                             std::intptr_t) -> std::intptr_t {
    auto* a = static_cast<Again*>(context);
    a->seen.push_back(message);
    if (message == kAgain) a->os->postMessage(window, kAgain, 0, 0);
    return 0;
  };
  l.os.postMessage(PosixOs::kMainWindow, kAgain, 0, 0);
  runOneTurn(l.os.loop(), 0);
  const int client = l.connectClient();
  for (int i = 0; i < 3; ++i) runOneTurn(l.os.loop(), 0);
  EXPECT_EQ(again.seen, (std::vector<unsigned>{kAgain, kAgain, kSocketMessage, kAgain}));
  ::close(client);
}

// FD_WRITE is asked for only while an answer waits for room, and comes when room is there.
TEST(PosixLoop, WriteEventsOnlyAfterASendThatWouldBlock) {
  Loopback l;
  const int client = l.connectClient();
  l.turns();
  const SocketHandle s = l.os.accept(l.listener);
  l.os.asyncSelect(s, PosixOs::kMainWindow, kSocketMessage,
                   os::kFdRead | os::kFdWrite | os::kFdClose);
  EXPECT_EQ(l.turns(), (Events{{s, os::kFdWrite}}));  // asked for with room: posted once
  EXPECT_EQ(l.turns(), Events{});
  const std::string block(65536, 'x');
  int sent = 0;
  while (l.os.send(s, block.data(), static_cast<int>(block.size())) > 0) ++sent;
  EXPECT_TRUE(l.os.socketWouldBlock());
  EXPECT_EQ(l.turns(2), Events{});  // full: no event until the client reads
  std::vector<char> sink(1 << 20);
  for (int i = 0; i < 64; ++i) {
    if (::recv(client, sink.data(), sink.size(), MSG_DONTWAIT) <= 0) break;
  }
  EXPECT_EQ(l.turns(), (Events{{s, os::kFdWrite}}));
  ::close(client);
  l.os.closesocket(s);
}

// A box's loop is the main loop, nested: it dispatches what comes while it is up, and returns
// once the front end has given its OK; the innermost box of a caption is the one closed.
TEST(PosixFrontEnd, ABoxServesTheLoopUntilItsOkIsGiven) {
  PosixFront front;
  PosixOs os(front);
  struct Context {
    PosixOs* os;
    std::vector<unsigned> seen;
    std::vector<std::size_t> boxesUp;
    PosixFront* front;
  } context{&os, {}, {}, &front};
  os.loop().context = &context;
  os.loop().procedure = [](void* c, WindowHandle, unsigned message, std::uintptr_t,
                           std::intptr_t) -> std::intptr_t {
    auto& ctx = *static_cast<Context*>(c);
    ctx.seen.push_back(message);
    ctx.boxesUp.push_back(ctx.front->boxes.size());
    if (message == os::kWmUser + 1) ctx.os->showBox("0", "nDebug", 0, false);  // nested
    if (message == os::kWmUser + 2) {
      EXPECT_TRUE(ctx.os->closeBox("nDebug"));
    }
    if (message == os::kWmUser + 3) {
      EXPECT_TRUE(ctx.os->closeBox("SUCCES!"));
    }
    return 0;
  };
  os.postToMainWindow(os::kWmUser + 1, 0);
  os.postToMainWindow(os::kWmUser + 2, 0);
  os.postToMainWindow(os::kWmUser + 3, 0);
  EXPECT_TRUE(os.mainWindowMessageWaiting(os::kWmUser + 2));
  EXPECT_EQ(os.showBox("SUCCES!", "SUCCES!", 0, true), 1);
  EXPECT_EQ(context.seen,
            (std::vector<unsigned>{os::kWmUser + 1, os::kWmUser + 2, os::kWmUser + 3}));
  EXPECT_EQ(context.boxesUp, (std::vector<std::size_t>{1, 2, 1}));
  EXPECT_TRUE(front.boxes.empty());
  EXPECT_FALSE(os.closeBox("nDebug"));  // none up
}

// Only a terminal is a serial port: a pty is set raw 8N1 at 9600; /dev/null and a disk file
// open but are no serial port. A byte the device does not take within the bound fails.
TEST(PosixFrontEnd, OnlyATerminalIsASerialPortAndItsWriteIsBounded) {
  PosixFront front;
  PosixOs os(front);
  int master = -1;
  int slave = -1;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  const FileHandle port =
      os.createFile(name, os::kGenericRead | os::kGenericWrite, 0, os::kOpenExisting, 0);
  ASSERT_NE(port, os::kInvalidFile);
  ASSERT_TRUE(os.isSerialPort(port));
  termios set{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(port), &set), 0);
  EXPECT_EQ(::cfgetospeed(&set), B9600);
  EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(set.c_lflag & (ICANON | ECHO), 0u);
  const unsigned char b = 'B';
  EXPECT_TRUE(os.writeFile(port, &b, 1));
  char got = 0;
  ASSERT_EQ(::read(master, &got, 1), 1);
  EXPECT_EQ(got, 'B');

  char tempFile[] = "/tmp/rv-posix-test-XXXXXX";
  const int made = ::mkstemp(tempFile);
  ASSERT_GE(made, 0);
  ::close(made);
  for (const char* notPort : {"/dev/null", static_cast<const char*>(tempFile)}) {
    const FileHandle file =
        os.createFile(notPort, os::kGenericRead | os::kGenericWrite, 0, os::kOpenExisting, 0);
    ASSERT_NE(file, os::kInvalidFile) << notPort;
    EXPECT_FALSE(os.isSerialPort(file)) << notPort;
    os.closeHandle(file);
  }
  ::unlink(tempFile);

  // Nobody reads the master: the pty's buffers fill (the kernel moves bytes on between its two
  // buffers a little later, so fill until a pause frees no more room), then a byte is refused
  // after the bound.
  const std::string fill(4096, 'x');
  for (int quiet = 0; quiet < 2;) {
    std::size_t took = 0;
    for (std::size_t size : {fill.size(), std::size_t{1}}) {
      for (ssize_t n; (n = ::write(static_cast<int>(port), fill.data(), size)) > 0;) took += n;
    }
    quiet = took == 0 ? quiet + 1 : 0;
    ::usleep(100000);
  }
  const std::uint64_t before = monotonicMs();
  EXPECT_FALSE(os.writeFile(port, &b, 1));
  const std::uint64_t waited = monotonicMs() - before;
  EXPECT_GE(waited, 1900u);
  EXPECT_LE(waited, 3000u);
  os.closeHandle(port);
  ::close(master);
}

// The settings go where --setup says, whole: written, synced, renamed, no ".new" left behind.
TEST(PosixFrontEnd, TheSetupIsSavedWholeWhereTheFrontEndSays) {
  char folder[] = "/tmp/rv-posix-setup-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  PosixFront front;
  front.setupFile = std::string(folder) + "/state/settings.txt";
  PosixOs os(front);
  MachineSetup setup;
  loadMachineSetup(os, setup);
  EXPECT_EQ(setup.file, front.setupFile);
  EXPECT_EQ(writeSetting(os, setup, "stepsPerMmX", "80"), SetupChange::Stored);
  std::ifstream saved(front.setupFile);
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("stepsPerMmX"), std::string::npos) << text.str();
  EXPECT_NE(::access((front.setupFile + kSetupNewSuffix).c_str(), F_OK), 0);
  MachineSetup again;
  loadMachineSetup(os, again);
  EXPECT_EQ(again.store.entries, setup.store.entries);
  EXPECT_EQ(again.store.entries.at("stepsPerMmX"), "80");
  EXPECT_EQ(std::system(("rm -rf " + std::string(folder)).c_str()), 0);
}
