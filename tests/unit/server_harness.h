// A control server on the recording fake, and a client's side of the conversation.
#pragma once

#include <string>

#include "motion/motion_state.h"
#include "motion/serial_link.h"
#include "motion/step_output.h"
#include "server/control_server.h"
#include "server/router.h"
#include "tests/unit/fake_os.h"

struct ServerHarness {
  static constexpr WindowHandle kWindow = 0x5150;
  static constexpr const char* kPageA = "HTTP/1.0 200 OK\r\n\r\npage a";
  static constexpr const char* kPageC = "HTTP/1.0 200 OK\r\n\r\npage c";
  static constexpr const char* kPageS = "HTTP/1.0 200 OK\r\n\r\npage s";

  FakeOs os;
  MotionState state;
  SerialLink link{os};
  StepTally tally;
  MotionContext motion{os, state, link, tally};
  ControlServer server{os, motion};

  ServerHarness() {
    os.files["C:\\a"] = kPageA;
    os.files["C:\\c"] = kPageC;
    os.files["C:\\s"] = kPageS;
    startServer(server, kWindow);
  }

  // The current content of the page file for `letter`.
  std::string page(char letter) { return os.files[std::string("C:\\") + letter]; }

  // One socket event as Windows Sockets posts it; `error` goes in the high half of lParam.
  void event(SocketHandle socket, long code, unsigned error = 0) {
    onServerSocket(server, kWindow, socket,
                   (static_cast<std::uintptr_t>(error) << 16) | static_cast<std::uintptr_t>(code));
  }

  // A client connects having sent `bytes` already; the server accepts. Returns its socket.
  SocketHandle connect(const std::string& bytes) {
    os.pendingConnections.push_back(bytes);
    const SocketHandle socket = os.nextSocket;
    event(server.listener, os::kFdAccept);
    return socket;
  }

  // A whole request: connect, then FD_WRITE and FD_READ as Windows Sockets reports them. Returns
  // the bytes the client received.
  std::string request(const std::string& bytes) {
    const SocketHandle socket = connect(bytes);
    event(socket, os::kFdWrite);
    event(socket, os::kFdRead);
    return os.sockets.at(socket).sent;
  }

  FakeOs::Socket& client(SocketHandle socket) { return os.sockets.at(socket); }
};
