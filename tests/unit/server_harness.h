// A control server on the recording fake, driven through Window1's messages as Windows delivers
// them, and a client's side of the conversation.
#pragma once

#include <set>
#include <string>

#include "app/program.h"
#include "app/window1_commands.h"
#include "server/control_server.h"
#include "server/router.h"
#include "tests/unit/fake_os.h"

struct ServerHarness {
  static constexpr WindowHandle kWindow = 0x5150;
  static constexpr const char* kPageA = "HTTP/1.0 200 OK\r\n\r\npage a";
  static constexpr const char* kPageC = "HTTP/1.0 200 OK\r\n\r\npage c";
  static constexpr const char* kPageS = "HTTP/1.0 200 OK\r\n\r\npage s";

  FakeOs os;
  Program program{os};
  MotionState& state = program.state;
  SerialLink& link = program.link;
  StepTally& tally = program.tally;
  ControlServer& server = program.server;

  ServerHarness() {
    os.files["C:\\a"] = kPageA;
    os.files["C:\\c"] = kPageC;
    os.files["C:\\s"] = kPageS;
    dispatchWindow1(program, kWindow, os::kWmCreate, 0, 0);  // starts the server
  }

  // The program started again on the disk a run before it left: its files and folders.
  explicit ServerHarness(const FakeOs& before) {
    os.files = before.files;
    os.directories = before.directories;
    dispatchWindow1(program, kWindow, os::kWmCreate, 0, 0);
  }

  // The window's close: WM_DESTROY, then the quit message waits (every box returns).
  void quit() {
    dispatchWindow1(program, kWindow, os::kWmDestroy, 0, 0);
    os.quitPosted = true;
  }

  // The current content of the page file for `letter`.
  std::string page(char letter) { return os.files[std::string("C:\\") + letter]; }

  // One socket event as Windows Sockets posts it; `error` goes in the high half of lParam. Then
  // the messages it posted, as the message loop dispatches them.
  void event(SocketHandle socket, long code, unsigned error = 0) {
    dispatchWindow1(program, kWindow, WM_SERVER_SOCKET, socket,
                    static_cast<std::intptr_t>((static_cast<std::uintptr_t>(error) << 16) |
                                               static_cast<std::uintptr_t>(code)));
    dispatchPosted();
  }

  // The WM_TIMER of timer `id`, then the messages it posted.
  void timer(std::uintptr_t id) {
    dispatchWindow1(program, kWindow, os::kWmTimer, id, 0);
    dispatchPosted();
  }

  // Every posted message, oldest first, those that their handlers post included: the turns of
  // the message loop.
  void dispatchPosted() {
    while (!os.posted.empty()) {
      const FakeOs::Posted posted = os.posted.front();
      os.posted.pop_front();
      dispatchWindow1(program, kWindow, posted.message, posted.wParam, posted.lParam);
    }
  }

  // A client connects having sent `bytes` already; the server accepts. Returns its socket.
  SocketHandle connect(const std::string& bytes) {
    os.pendingConnections.push_back(bytes);
    const SocketHandle socket = os.nextSocket;
    event(server.listener, os::kFdAccept);
    return socket;
  }

  // A whole request: connect, then FD_READ, the one event Windows Sockets reports for it (FD_WRITE
  // is asked for only when an answer waits for room). Returns the bytes the client received.
  std::string request(const std::string& bytes) {
    const SocketHandle socket = connect(bytes);
    event(socket, os::kFdRead);
    return os.sockets.at(socket).sent;
  }

  // The page buffers the open connections' answers hold, each counted once.
  std::size_t pageBuffersHeld() {
    std::set<const void*> held;
    server.connections.forEachSocket([this, &held](SocketHandle socket) {
      const Connection* connection = server.connections.find(socket);
      if (connection != nullptr && connection->outbox.page) {
        held.insert(connection->outbox.page.get());
      }
    });
    return held.size();
  }

  FakeOs::Socket& client(SocketHandle socket) { return os.sockets.at(socket); }
};
