#include "server/control_server.h"

#include "server/outbox.h"
#include "server/request_end.h"
#include "server/router.h"
#include "server/socket_io.h"
#include "server/state_answer.h"

namespace {
// Keeps the server's timer running while it has connections to watch.
void watch(ControlServer& server, WindowHandle window) {
  if (!server.idleTimerRunning) {
    server.os.setTimer(window, kIdleTimerId, kIdleCheckMs);
    server.idleTimerRunning = true;
  }
}

// Whether an ended connection may stay until its client closes its side too.
enum class Drain {
  UntilClientCloses,  // it sent a request: the client may still be reading its answer
  No,                 // it sent no request (idle, crowded out, refused at the accept)
};

// What the state answer reports, as the records hold it at this moment.
MachineReport machineReport(const ControlServer& server) {
  MachineReport report;
  report.registers = server.motion.state;
  report.linkOpen = server.motion.link.isOpen();
  report.steps = server.motion.tally;
  report.heldRequests = server.held.size();
  report.startId = server.startId;
  if (const ShownBox* box = boxUp(server.motion.boxes)) report.box = *box;
  report.holding = holding(server.motion.boxes.hold, server.os.tickCount());
  report.window = server.controls.facts();
  return report;
}

// Whether nothing is left to read on a connection whose answer is out: its request was read
// whole, and the receive that took it found the socket empty (fewer bytes than it asks for).
// When the answer goes out in that same event, that still holds; when the client had time to
// send more since (a move ran, or the answer waited for room), the socket is asked.
bool nothingLeftToRead(Os& os, const Connection& connection) {
  if (!connection.readWhole) return false;
  return !connection.timePassed || os.bytesWaiting(connection.socket) == 0;
}

// Closes without a reset. Closing with unread bytes would reset the connection and the client
// could lose its answer; so a connection with nothing left to read is closed at once (an orderly
// close on an empty receive buffer). Any other one shuts down its sending side and reads off what
// the client has sent: a connection whose client has not closed yet drains, read off on its
// later events and closed by the timer after kDrainMs at the latest; with Drain::No, or one the
// table does not know (nothing would watch it drain), it is closed at once.
void closeInOrder(ControlServer& server, WindowHandle window, SocketHandle socket, Drain drain) {
  Connection* connection = server.connections.find(socket);
  if (connection != nullptr && nothingLeftToRead(server.os, *connection)) {
    server.os.closesocket(socket);
    server.connections.remove(socket);
    return;
  }
  if (shutDownAndReadOff(server.os, socket) == ConnectionEnd::Closed) {
    server.connections.remove(socket);
  } else if (drain == Drain::No || connection == nullptr) {
    server.os.closesocket(socket);
    server.connections.remove(socket);
  } else {
    connection->state = ConnectionState::Draining;
    connection->drainingSince = server.os.tickCount();
    watch(server, window);
  }
}

// Sends what the socket takes of a Sending connection's answer; once it is all out (or the
// socket failed), the connection closes in order.
void sendOn(ControlServer& server, WindowHandle window, Connection& connection) {
  const SendProgress progress =
      sendFromOutbox(server.os, connection.socket, connection.outbox, server.os.tickCount());
  if (progress == SendProgress::Pending) {
    connection.timePassed = true;
  } else {
    closeInOrder(server, window, connection.socket, Drain::UntilClientCloses);
  }
}

// Puts the bytes of `routed` in the connection's outbox: the state answer as the records hold it
// now, a refusal, or ReadyResponse and the page file PagePath names. False when there is nothing
// to send.
bool fillAnswer(ControlServer& server, const Routed& routed, Connection& connection) {
  const std::uint32_t now = server.os.tickCount();
  if (routed.answer == Answer::State || routed.answer == Answer::Refused) {
    const std::string json =
        routed.answer == Answer::State
            ? stateAnswer(machineReport(server))
            : refusalAnswer(refusalStatus(routed.refusal), refusalReason(routed.refusal));
    return fillOutboxWith(server.os, json.data(), static_cast<std::uint32_t>(json.size()),
                          connection.outbox, now);
  }
  const bool ready = routed.answer == Answer::ReadyThenPage;
  return fillOutbox(server.os, server.pageCopies, server.pagePath, ready ? ReadyResponse : nullptr,
                    ready ? static_cast<std::uint32_t>(kReadyResponseSize) : 0, connection.outbox,
                    now);
}

// Where every connection's end begins. Its answer (fillAnswer) goes out as the socket takes it:
// what it does not take yet goes on its later FD_WRITE events, so no client holds the window's
// thread. Then the connection closes in order.
void endConnection(ControlServer& server, WindowHandle window, SocketHandle socket,
                   const Routed& routed, Drain drain) {
  Connection* connection = server.connections.find(socket);
  if (routed.answer != Answer::None && connection != nullptr &&
      fillAnswer(server, routed, *connection)) {
    connection->state = ConnectionState::Sending;
    watch(server, window);
    sendOn(server, window, *connection);
    return;
  }
  closeInOrder(server, window, socket, drain);
}

void endConnection(ControlServer& server, WindowHandle window, SocketHandle socket, Answer answer,
                   Drain drain) {
  endConnection(server, window, socket, Routed{answer}, drain);
}

// Routes one request, then ends its connection with the router's answer.
void route(ControlServer& server, WindowHandle window, const RequestBuffer& request) {
  const SocketHandle socket = request.socket;  // the buffer may be overwritten during a move
  if (Connection* connection = server.connections.find(socket)) {
    connection->state = ConnectionState::Routing;
  }
  const Routed routed = routeRequest(server.motion, server.shown, server.pagePath, server.controls,
                                     request, server.ownNames);
  endConnection(server, window, socket, routed, Drain::UntilClientCloses);
}

// Serves the request just received into server.request. Requests nested in a move are served at
// once, except motion requests: they are held and run here, by the handler that started the
// running move, after its answer and in arrival order, so no two moves interleave their steps.
void serve(ControlServer& server, WindowHandle window, Connection& connection) {
  if (!isMotionRequest(server.request)) {
    route(server, window, server.request);
    return;
  }
  if (server.moveRunning) {
    if (server.held.push(server.request)) {
      connection.state = ConnectionState::Held;
    } else {
      endConnection(server, window, connection.socket, Answer::None, Drain::UntilClientCloses);
    }
    return;
  }
  server.moveRunning = true;
  route(server, window, server.request);
  RequestBuffer next;
  while (server.held.pop(next)) {
    // Once the main window is gone no move is begun: its pause and steps would only delay the
    // end of the program.
    if (server.os.quitPending()) {
      endConnection(server, window, next.socket, Answer::None, Drain::UntilClientCloses);
    } else {
      route(server, window, next);
    }
  }
  server.moveRunning = false;
}

// Accepts one connection from the listen queue; false when none waits.
bool acceptConnection(ControlServer& server, WindowHandle window, SocketHandle listener) {
  const SocketHandle socket = server.os.accept(listener);
  if (socket == os::kInvalidSocket) return false;
  const std::uint32_t now = server.os.tickCount();
  // A full table would otherwise refuse every new client for as long as idle or lingering ones
  // hold it: make room by closing the connection that has drained longest (it has its answer),
  // else the one that has waited longest without a request.
  if (server.connections.add(socket, now) == nullptr) {
    Connection* oldest = server.connections.oldest(ConnectionState::Draining, now);
    if (oldest == nullptr) oldest = server.connections.oldestWaiting(now);
    if (oldest != nullptr) endConnection(server, window, oldest->socket, Answer::None, Drain::No);
    if (oldest == nullptr || server.connections.add(socket, now) == nullptr) {
      // Every slot is a request being served or held.
      endConnection(server, window, socket, Answer::None, Drain::No);
      return true;
    }
  }
  server.os.asyncSelect(socket, window, WM_SERVER_SOCKET,
                        os::kFdRead | os::kFdWrite | os::kFdClose);
  watch(server, window);
  return true;
}

// FD_READ, FD_WRITE and FD_CLOSE alike ask the socket what it holds. An event can be stale:
// Windows Sockets may have queued it before the server closed the connection, and a newer
// connection may have been given the same socket number since. So the event itself decides
// nothing; only the socket's answer does:
// - bytes: the connection's request (also on FD_WRITE, which Windows Sockets reports right
//   after the accept and which may find the request already there): route it at once;
// - the client's close or an error: end the connection, which never sent a request;
// - nothing yet ("would block"): the request has not arrived; its own FD_READ will come.
// A draining connection's events read off what its client still sends, and close it once the
// client has closed too; a sending connection's events send on. Connections whose request is
// being routed or is held are left alone.
void takeRequest(ControlServer& server, WindowHandle window, SocketHandle socket) {
  Connection* connection = server.connections.find(socket);
  if (connection == nullptr) return;
  if (connection->state == ConnectionState::Draining) {
    if (readOff(server.os, socket) == ConnectionEnd::Closed) server.connections.remove(socket);
    return;
  }
  // FD_WRITE says the socket takes bytes again; FD_READ and FD_CLOSE find out by trying. A reset
  // shows as a failed send.
  if (connection->state == ConnectionState::Sending) {
    sendOn(server, window, *connection);
    return;
  }
  if (connection->state != ConnectionState::Waiting) return;
  const int received =
      server.os.recv(socket, server.request.bytes, static_cast<int>(kRequestBufferSize));
  if (received > 0) {
    server.request.count = static_cast<std::size_t>(received);
    server.request.socket = socket;
    connection->readWhole = requestReadWhole(server.request);
    connection->timePassed = isMotionRequest(server.request);  // its move's boxes let time pass
    serve(server, window, *connection);
  } else if (received == 0 || server.os.lastSocketError() != os::kWsaEWouldBlock) {
    endConnection(server, window, socket, Answer::None, Drain::UntilClientCloses);
  }
}
}  // namespace

void startServer(ControlServer& server, WindowHandle window) {
  Os& os = server.os;
  // Tells this run from the last: the pages see the program restarted (its registers back at 0)
  // when it changes.
  server.startId = os.randomNumber();
  os.wsaStartup(0x0101);  // a failure shows in the next step
  server.listener = os.socket(os::kAfInet, os::kSockStream, 0);
  if (server.listener == os::kInvalidSocket) return;
  // Registered before bind and listen, so no connection can arrive unannounced.
  if (os.asyncSelect(server.listener, window, WM_SERVER_SOCKET, os::kFdAccept | os::kFdClose) ==
      os::kSocketError) {
    return;
  }
  SocketAddressV4 address{};
  address.family = os::kAfInet;
  address.port = os.htons(kServerPort);
  address.address = 0;                                                // every local interface
  if (os.bind(server.listener, address) == os::kSocketError) return;  // port 80 taken
  os.listen(server.listener, kListenBacklog);
  os.setTimer(window, kAcceptTimerId, kAcceptCheckMs);
  // Once, before the first request's event: a changing request's Host is judged against them.
  server.ownNames = askOwnNames(os);
}

void onSocketEvent(ControlServer& server, WindowHandle window, SocketHandle socket, long event) {
  switch (event) {
    case os::kFdAccept:
      acceptConnection(server, window, socket);
      break;
    case os::kFdRead:
    case os::kFdWrite:
    case os::kFdClose:
      takeRequest(server, window, socket);
      break;
    default:
      break;
  }
}

void onAcceptCheck(ControlServer& server, WindowHandle window) {
  // Bounded: a listen queue holds no more than a few connections.
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    if (!acceptConnection(server, window, server.listener)) break;
  }
}

void onIdleCheck(ControlServer& server, WindowHandle window) {
  const std::uint32_t now = server.os.tickCount();
  for (Connection& connection : server.connections.slots()) {
    if (connection.state == ConnectionState::Waiting &&
        now - connection.acceptedAt >= kIdleCloseMs) {
      endConnection(server, window, connection.socket, Answer::None, Drain::No);
    } else if (connection.state == ConnectionState::Sending) {
      // Sends on here too: a lost FD_WRITE (Wine's box loop can drop a queued message) then
      // costs a second, not the answer.
      sendOn(server, window, connection);
      if (connection.state == ConnectionState::Sending && stalled(connection.outbox, now)) {
        // It has taken nothing for kStallDropMs: a reset, so that it cannot take the cut answer
        // for a whole one.
        emptyOutbox(server.os, connection.outbox);
        server.os.lingerNone(connection.socket);
        server.os.closesocket(connection.socket);
        connection = Connection{};
      }
    } else if (connection.state == ConnectionState::Draining &&
               now - connection.drainingSince >= kDrainMs) {
      server.os.closesocket(connection.socket);  // its client neither closes nor stops sending
      connection = Connection{};
    }
  }
  if (!server.connections.anyWatched()) {
    server.os.killTimer(window, kIdleTimerId);
    server.idleTimerRunning = false;
  }
}
