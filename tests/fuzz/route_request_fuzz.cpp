// The control server behind Window1's message dispatch, over the recording fake: request bytes and
// socket events in, what the program did out. An input is a script of operations (Op below):
// clients that connect with their request bytes, socket events on any socket ever handed out
// (closed ones too: Windows Sockets may deliver an event queued before the close), clients that
// go away or read slowly, time that passes, the operator's buttons. Each box runs the script on
// from where it stands until an op closes the box, as a box's message loop dispatches what
// arrives meanwhile; a box owned by Window1 disables it, so no command arrives under one.
//
// Beyond the sanitizers' findings it checks what must hold for every script:
// - a closed socket, and one the server never had, is never used;
// - every answer is a page file, after ReadyResponse on the "x" route, or a part of one, and a
//   part only when the connection ended in a reset; or a whole JSON answer (the state, the
//   setup, a setup write's outcome, a window route's or an output's refusal with its status) or
//   refusal (403) whose Content-Length is the length of its body;
// - no pause passes the cap, and moves never interleave (a trace box never opens inside one);
// - bytes behind the received count change nothing (the script runs twice, with different
//   leftovers behind every receive, and both runs must do the same);
// - once the script has ended, every connection has been idle for 30 s and the clients have taken
//   nothing for 10 s more, no connection is
//   open, no page buffer is held and no file is open but the serial link.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/form/control_ids.h"
#include "app/program.h"
#include "app/window1_commands.h"
#include "server/control_server.h"
#include "server/router.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/fake_os.h"

namespace {

constexpr WindowHandle kWindow = 0x5150;

// What a receive leaves behind the bytes it delivered: nothing, or a motion request that would
// move, answer "C:\a" ("V" at byte 9) and pause, were any of it read.
const std::string kNoLeftovers(1, '\0');
const std::string kMotionLeftovers = "GET /s?a=V&e=1&p=1&X5&Y7 \r\n";

std::string pageText(char letter, std::size_t size) {
  std::string page = std::string("HTTP/1.0 200 OK\r\n\r\npage ") + letter + "\n";
  while (page.size() < size) page += static_cast<char>('a' + page.size() % 26);
  return page;
}
// Sizes that need one send, a few and many.
const std::string kPageA = pageText('a', 40);
const std::string kPageC = pageText('c', 1500);
const std::string kPageS = pageText('s', 5000);

enum Op : std::uint8_t {
  kConnect,     // a client connects having sent the bytes that follow (2-byte length); with the
                // op byte's next bit set it gets the number of a socket closed before
  kRead,        // FD_READ on socket #(next byte) of those handed out
  kWrite,       // FD_WRITE on #(next byte); a full socket has 256 bytes of room again, as after
                // its client read some
  kPeerClose,   // the client on #(next byte) goes away: FD_CLOSE
  kMoreBytes,   // further bytes (2-byte length) reach #(next byte), with no event yet
  kSlowReader,  // #k's sends take at most (next byte) bytes each, (next byte) * 16 in all until
                // a kWrite gives room
  kTimePasses,  // (next byte) * 250 ms pass; the idle-connection timer fires if it is set
  kOperator,    // next byte % 6: "!" (close the link), ">" with "COM1", ">" with "COM2" (no
                // such port), the port driver toggled, page "C:\c" changed (present, missing,
                // empty, in turn), About
  kCloseBox,    // the operator closes the open box
  kAnyEvent,    // event code (next byte), error (next byte), on socket 100 + (next byte)
  kOpCount
};

// The tail of one input: the operations still to run.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ == size_; }
  std::uint8_t byte() { return done() ? 0 : data_[at_++]; }
  std::string bytes() {
    const std::size_t length = (byte() | (std::size_t{byte()} << 8)) % 2049;
    const std::size_t n = length < size_ - at_ ? length : size_ - at_;
    std::string taken(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The fake, with a check on every socket call and leftovers behind every receive.
class CheckedOs : public FakeOs {
 public:
  explicit CheckedOs(const std::string& leftovers) : leftovers_(leftovers) {}
  int recv(SocketHandle s, void* into, int size) override {
    checkInUse(s);
    const int received = FakeOs::recv(s, into, size);
    auto* bytes = static_cast<std::uint8_t*>(into);
    for (int i = received > 0 ? received : 0; i < size; ++i) {
      bytes[i] = static_cast<std::uint8_t>(leftovers_[i % leftovers_.size()]);
    }
    return received;
  }
  int send(SocketHandle s, const void* bytes, int size) override {
    checkInUse(s);
    return FakeOs::send(s, bytes, size);
  }
  int shutdown(SocketHandle s, int how) override {
    checkInUse(s);
    return FakeOs::shutdown(s, how);
  }
  int closesocket(SocketHandle s) override {
    checkInUse(s);
    return FakeOs::closesocket(s);
  }
  int asyncSelect(SocketHandle s, WindowHandle window, unsigned message, long events) override {
    checkInUse(s);
    return FakeOs::asyncSelect(s, window, message, events);
  }
  int lingerNone(SocketHandle s) override {
    checkInUse(s);
    return FakeOs::lingerNone(s);
  }
  void sleep(std::uint32_t ms) override {
    fuzz::require(ms <= kMaxPauseMs, "no pause passes the cap");
    FakeOs::sleep(ms);
  }

 private:
  void checkInUse(SocketHandle s) {
    const auto it = sockets.find(s);
    fuzz::require(it != sockets.end(), "a socket the server never had is never used");
    fuzz::require(!it->second.closed, "a closed socket is never used again");
  }
  const std::string& leftovers_;
};

// One run of a script on records of its own.
class Run {
 public:
  Run(const std::uint8_t* data, std::size_t size, const std::string& leftovers)
      : script_(data, size), os(leftovers) {
    os.files["C:\\a"] = kPageA;
    os.files["C:\\c"] = kPageC;
    os.files["C:\\s"] = kPageS;
    os.files[kCom1] = "";
    os.onMessageBox = [this](const FakeOs::Box& box) { insideBox(box); };
    dispatch(os::kWmCreate, 0, 0);
  }

  // Runs the script to its end, then lets every connection go idle. False when the input spent
  // its step budget and was ended there.
  bool toTheEnd() {
    try {
      while (!script_.done()) step();
      os.now += kIdleCloseMs + kIdleCheckMs;
      idleCheck();
      // A client with room left takes what it can at that check; then it takes no more, and is
      // dropped once it has taken nothing for kStallDropMs.
      os.now += kStallDropMs;
      idleCheck();
    } catch (const fuzz::StepBudgetSpent&) {
      return false;
    }
    return true;
  }

  // Everything that must hold once the program is idle again.
  void checkIdle() {
    for (const auto& [number, socket] : os.sockets) {
      if (number != server.listener) {
        fuzz::require(socket.closed, "an idle connection does not stay open");
      }
    }
    bool pageHeld = false;
    program.server.connections.forEachSocket([this, &pageHeld](SocketHandle socket) {
      const Connection* connection = program.server.connections.find(socket);
      pageHeld = pageHeld || (connection != nullptr && connection->outbox.page);
    });
    fuzz::require(!pageHeld, "no page buffer outlives its request");
    fuzz::require(os.openFileHandles() == (program.link.isOpen() ? 1 : 0),
                  "no file stays open but the serial link");
  }

  void checkAnswers() const {
    const std::string ready(ReadyResponse, kReadyResponseSize);
    // ReadyResponse alone when "C:\c" is missing or empty.
    const std::string answers[] = {kPageA,         kPageC,         kPageS,        ready,
                                   ready + kPageA, ready + kPageC, ready + kPageS};
    for (const auto& [number, socket] : os.sockets) {
      if (isSizedAnswer(socket, kJsonHeads) || isSizedAnswer(socket, kRefusalHeads)) continue;
      bool part = false;
      bool whole = false;
      for (const std::string& answer : answers) {
        part = part || answer.compare(0, socket.sent.size(), socket.sent) == 0;
        whole = whole || answer == socket.sent;
      }
      fuzz::require(part, "every answer is a page, after ReadyResponse on \"x\", or part of one");
      fuzz::require(!socket.closed || socket.reset || socket.sent.empty() || whole,
                    "an answer cut short ends in a reset, never in an orderly close");
    }
  }

  // The heads of the answers the program writes itself: JSON (the state, the setup, a setup
  // write's outcome, a window route's refusal or an output's, with its status) and the refusal.
  static constexpr const char* kJsonHeads[] = {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ",
      "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: ",
      "HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nContent-Length: ",
      "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: ",
      // An output switched with no output device: the fake has none.
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: ",
      nullptr};
  static constexpr const char* kRefusalHeads[] = {
      "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ",
      nullptr};

  // An answer the program writes itself, by one of its `heads`: the head, then as many bytes as
  // its Content-Length says; or, like a page, the part of one that a client took before it was
  // dropped with a reset. A short part that a page begins with too is judged by the same rule
  // either way.
  static bool isSizedAnswer(const FakeOs::Socket& socket, const char* const* heads) {
    const std::string& sent = socket.sent;
    for (; *heads != nullptr; ++heads) {
      const std::string head = *heads;
      const std::size_t common = std::min(sent.size(), head.size());
      if (sent.empty() || sent.compare(0, common, head, 0, common) != 0) continue;
      const std::size_t end = sent.find("\r\n\r\n");
      const bool whole =
          sent.size() > head.size() && end != std::string::npos &&
          sent.size() - (end + 4) == std::strtoul(sent.c_str() + head.size(), nullptr, 10);
      fuzz::require(!socket.closed || socket.reset || whole,
                    "an answer of the program's own cut short ends in a reset, never in an "
                    "orderly close");
      return true;
    }
    return false;
  }

  Script script_;
  CheckedOs os;
  Program program{os};
  ControlServer& server = program.server;

 private:
  // One message, then the messages it posted (a held request's turn), as the loop dispatches them.
  void dispatch(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    dispatchWindow1(program, kWindow, message, wParam, lParam);
    while (!os.posted.empty()) {
      const FakeOs::Posted posted = os.posted.front();
      os.posted.pop_front();
      dispatchWindow1(program, kWindow, posted.message, posted.wParam, posted.lParam);
    }
  }
  void event(SocketHandle s, std::uintptr_t code) {
    dispatch(WM_SERVER_SOCKET, s, static_cast<std::intptr_t>(code));
  }
  void idleCheck() {
    if (os.timers.count(kIdleTimerId) != 0) dispatch(os::kWmTimer, kIdleTimerId, 0);
  }
  // A button clicked, or the About command: only while no box of Window1's is open.
  void command(std::uintptr_t id) {
    if (ownedBoxes_ == 0) dispatch(os::kWmCommand, id, 0);
  }
  // A client socket the script names: one of those handed out so far, closed ones too.
  bool pick(SocketHandle& s) {
    const std::uint8_t index = script_.byte();
    std::vector<SocketHandle> clients;
    for (const auto& entry : os.sockets) {
      if (entry.first != server.listener) clients.push_back(entry.first);
    }
    if (clients.empty()) return false;
    s = clients[index % clients.size()];
    return true;
  }

  // A client connects; the server hears of it with FD_ACCEPT. With `reuse` the connection gets
  // the number of a socket closed before, as Windows Sockets may hand it out again.
  void connect(bool reuse) {
    const std::string request = script_.bytes();
    const SocketHandle fresh = os.nextSocket;
    SocketHandle number = fresh;
    for (const auto& [closed, socket] : os.sockets) {
      if (reuse && closed != server.listener && socket.closed) {
        number = closed;
        break;
      }
    }
    os.nextSocket = number;
    os.pendingConnections.push_back(request);
    event(server.listener, os::kFdAccept);
    if (number != fresh) os.nextSocket = fresh;
  }

  void step() {
    const std::uint8_t op = script_.byte();
    SocketHandle s = 0;
    switch (op % kOpCount) {
      case kConnect:
        connect((op / kOpCount) & 1);
        break;
      case kRead:
        if (pick(s)) event(s, os::kFdRead);
        break;
      case kWrite:
        if (pick(s)) {
          if (os.sockets.at(s).sendRoom == 0) os.sockets.at(s).sendRoom = 256;
          event(s, os::kFdWrite);
        }
        break;
      case kPeerClose:
        if (pick(s)) {
          os.sockets.at(s).peerClosed = true;
          event(s, os::kFdClose);
        }
        break;
      case kMoreBytes: {
        const std::string more = script_.bytes();
        if (pick(s)) os.sockets.at(s).incoming += more;
        break;
      }
      case kSlowReader: {
        const std::uint8_t limit = script_.byte();
        const std::uint8_t room = script_.byte();
        if (pick(s)) {
          os.sockets.at(s).sendLimit = limit;
          os.sockets.at(s).sendRoom = room * 16;
        }
        break;
      }
      case kTimePasses:
        os.now += 250u * script_.byte();
        idleCheck();
        break;
      case kOperator: {
        const int action = script_.byte() % 6;
        switch (action) {
          case 0:
            command(IDC_BTN_STOP_COM);
            break;
          case 1:
          case 2:
            os.texts[IDC_INPUT_COM] = action == 1 ? "COM1" : "COM2";
            command(IDC_BTN_SET_COM);
            break;
          case 3:
            os.portOutputPresent = !os.portOutputPresent;
            break;
          case 4:
            // Page "C:\c" present, then missing, then empty, then present again.
            if (os.files.count("C:\\c") == 0) {
              os.files["C:\\c"] = "";
            } else if (os.files["C:\\c"].empty()) {
              os.files["C:\\c"] = kPageC;
            } else {
              os.files.erase("C:\\c");
            }
            break;
          default:
            command(IDM_ABOUT);
            break;
        }
        break;
      }
      case kCloseBox:
        closeBox_ = true;
        break;
      default: {
        // Any code, with any error in the high half; FD_ACCEPT only ever comes for the listener.
        const std::uintptr_t code = script_.byte() | (std::uintptr_t{script_.byte()} << 16);
        const SocketHandle number = 100 + script_.byte();
        event((code & 0xFFFF) == os::kFdAccept ? server.listener : number, code);
        break;
      }
    }
  }

  // `box` is an element of the fake's list, which the boxes opened meanwhile may move: only what
  // is read of it before the script goes on is valid.
  void insideBox(const FakeOs::Box& box) {
    budget_.spendOne();
    const bool trace = box.caption == "nDebug";
    const bool owned = box.owner != 0;
    if (trace) {
      fuzz::require(!inTrace_, "moves never interleave: no trace box opens inside another");
      inTrace_ = true;
    }
    if (owned) ++ownedBoxes_;
    closeBox_ = false;
    while (!closeBox_ && !script_.done()) step();
    closeBox_ = false;
    if (owned) --ownedBoxes_;
    if (trace) inTrace_ = false;
  }

  fuzz::StepBudget budget_;
  bool inTrace_ = false;
  int ownedBoxes_ = 0;  // boxes of Window1's open now: they disable it
  bool closeBox_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // RV_FUZZ_TRACE=1 prints every call the program made, to read what a replayed input did.
  static const bool trace = std::getenv("RV_FUZZ_TRACE") != nullptr;
  Run plain(data, size, kNoLeftovers);
  const bool ended = plain.toTheEnd();
  if (trace) {
    for (const std::string& call : plain.os.log) std::fprintf(stderr, "%s\n", call.c_str());
    std::fprintf(stderr, ended ? "-- ended\n" : "-- step budget spent\n");
  }
  Run leftovers(data, size, kMotionLeftovers);
  fuzz::require(leftovers.toTheEnd() == ended && leftovers.os.log == plain.os.log,
                "bytes behind the received count change nothing");
  plain.checkAnswers();
  if (ended) plain.checkIdle();
  return 0;
}
