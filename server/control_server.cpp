#include "server/control_server.h"

#include "server/outbox.h"
#include "server/port_output.h"
#include "server/refusal_answer.h"
#include "server/request_end.h"
#include "server/router.h"
#include "server/run_keeping.h"
#include "server/setup_answer.h"
#include "server/socket_io.h"
#include "server/state_answer.h"

namespace {
// Keeps the server's timer running while it has connections to watch.
void watch(ControlServer& server) {
  if (!server.idleTimerRunning) {
    server.os.setTimer(server.window, kIdleTimerId, kIdleCheckMs);
    server.idleTimerRunning = true;
  }
}

// How a connection is closed.
enum class Close {
  Orderly,  // without a reset, and it may drain until its client closes too: it sent a request,
            // so its client may still be reading the answer. A draining one reads off again.
  Now,      // without a reset, but nothing waits on the client: what it sent so far is read off
            // (idle, crowded out, refused at the accept, a drain that ran out of time)
  Reset,    // abortive: a client that stalled must not take a cut answer for a whole one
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
  report.setupVersion = server.setup.store.version;
  report.confirmed = positionConfirmed(server.motion.tally);
  report.program = server.setup.run.program;
  report.lastRun = server.setup.run.last;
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

// The one place a connection is closed and its slot emptied: its answer's memory is released,
// then its socket is closed as `how` says. Closing with unread bytes would reset the connection
// and the client could lose its answer; so without a reset, a connection with nothing left to
// read is closed at once (an orderly close on an empty receive buffer), and any other one shuts
// down its sending side and reads off what the client has sent. One whose client has not closed
// yet then drains when `how` is Orderly: read off on its later events (each closes it again in
// order) and closed by the timer after kDrainMs at the latest. A socket the table does not know
// (refused at the accept) is closed Now: nothing would watch it drain.
void closeConnection(ControlServer& server, SocketHandle socket, Close how) {
  Os& os = server.os;
  Connection* connection = server.connections.find(socket);
  if (connection != nullptr) emptyOutbox(connection->outbox);
  const bool draining = connection != nullptr && connection->state == ConnectionState::Draining;
  if (how == Close::Reset) {
    os.lingerNone(socket);
    os.closesocket(socket);
  } else if (draining) {
    // Read off again; Now closes it even though its client has not closed its side.
    if (readOff(os, socket) == ConnectionEnd::Draining) {
      if (how == Close::Orderly) return;
      os.closesocket(socket);
    }
  } else if (connection != nullptr && nothingLeftToRead(os, *connection)) {
    os.closesocket(socket);
  } else if (shutDownAndReadOff(os, socket) == ConnectionEnd::Draining) {
    if (how == Close::Orderly && connection != nullptr) {
      connection->state = ConnectionState::Draining;
      connection->drainingSince = os.tickCount();
      watch(server);
      return;
    }
    os.closesocket(socket);
  }
  server.connections.remove(socket);
}

// Sends what the socket takes of a Sending connection's answer; once it is all out (or the
// socket failed), the connection closes in order. A connection asks for FD_WRITE only once a
// send could not take everything: nearly every answer goes out in its first send, and each
// FD_WRITE message would cost the window's thread a wineserver round trip. Room that came free
// between the send and the asking is reported at once (an event that has happened is posted when
// it is asked for), and the idle check sends on should the message be lost.
void sendOn(ControlServer& server, Connection& connection) {
  const SendProgress progress =
      sendFromOutbox(server.os, connection.socket, connection.outbox, server.os.tickCount());
  if (progress == SendProgress::Pending) {
    connection.timePassed = true;
    if (!connection.asksForWrite) {
      server.os.asyncSelect(connection.socket, server.window, WM_SERVER_SOCKET,
                            os::kFdRead | os::kFdWrite | os::kFdClose);
      connection.asksForWrite = true;
    }
  } else {
    closeConnection(server, connection.socket, Close::Orderly);
  }
}

// Writes into `into` the bytes of an answer the program makes itself: the state answer as the
// records hold it now, the setup, the outcome of the setup write just routed, a refusal's 403
// with its reason, a window route's refusal, or an output's with no device to switch it. The state
// answer, polled by every open panel, reuses the memory `into` has.
void ownAnswer(const ControlServer& server, const Routed& routed, SocketHandle socket,
               std::string& into) {
  switch (routed.answer) {
    case Answer::Setup:
      into = setupAnswer(server.setup);
      break;
    case Answer::SetupWrite:
      into = setupWriteAnswer(server.setup, routed.setupChange);
      break;
    case Answer::Refused:
      into = refusalAnswer(routed.verdict, server.ownNames, server.os.localAddress(socket));
      break;
    case Answer::WindowRefused:
      into = windowRefusalAnswer(refusalStatus(routed.window), refusalReason(routed.window));
      break;
    case Answer::NoOutputDevice:
      into = windowRefusalAnswer("503 Service Unavailable",
                                 noOutputDeviceReason(routed.output).c_str());
      break;
    default:
      stateAnswer(machineReport(server), into);
      break;
  }
}

// Puts the bytes of the router's answer (any but None) in the connection's outbox: the page file
// PagePath names, after ReadyResponse for ReadyThenPage; any other, one the program writes itself
// (ownAnswer). False when there is nothing to send.
bool fillAnswer(ControlServer& server, const Routed& routed, Connection& connection) {
  const std::uint32_t now = server.os.tickCount();
  const bool ready = routed.answer == Answer::ReadyThenPage;
  if (ready || routed.answer == Answer::Page) {
    return fillOutbox(
        server.os, server.pageCopies, server.pagePath, ready ? ReadyResponse : nullptr,
        ready ? static_cast<std::uint32_t>(kReadyResponseSize) : 0, connection.outbox, now);
  }
  return fillOutboxWith(connection.outbox, now, [&server, &routed, &connection](std::string& into) {
    ownAnswer(server, routed, connection.socket, into);
  });
}

// Ends a connection that sent a request with the router's answer (fillAnswer), which goes out
// as the socket takes it: what it does not take yet goes on its later FD_WRITE events, so no
// client holds the window's thread. Then the connection closes in order.
void endConnection(ControlServer& server, Connection& connection, const Routed& routed) {
  if (routed.answer != Answer::None && fillAnswer(server, routed, connection)) {
    connection.state = ConnectionState::Sending;
    connection.sendingSince = server.os.tickCount();
    watch(server);
    sendOn(server, connection);
    return;
  }
  closeConnection(server, connection.socket, Close::Orderly);
}

// Closes every held motion request with no answer: none of them is made.
void dropHeld(ControlServer& server) {
  SocketHandle next = os::kInvalidSocket;
  while (server.held.pop(next)) closeConnection(server, next, Close::Orderly);
}

// Routes the connection's request, then ends the connection with the router's answer. Its slot
// stays its own meanwhile: nothing closes a Routing connection, and requests nested in its move
// are received into their own connections.
void route(ControlServer& server, Connection& connection) {
  connection.state = ConnectionState::Routing;
  RouteContext context{server.motion,   server.shown, server.pagePath,
                       server.controls, server.setup, server.ownNames};
  const bool linkWasOpen = server.motion.link.isOpen();
  const Routed routed = routeRequest(context, connection.request);
  // No byte goes out after the link's close ("!", or a device that took none): what the bytes
  // did is saved now, not a second later.
  if (linkWasOpen && !server.motion.link.isOpen()) {
    keepRun(server.motion, server.setup, KeepAt::Now);
  }
  if (routed.dropsHeld) dropHeld(server);
  endConnection(server, connection, routed);
}

// Asks the message loop for the next held request's turn; the timer posts it again should the
// message be lost.
void postHeldTurn(ControlServer& server) {
  watch(server);
  server.os.postMessage(server.window, WM_SERVER_HELD, 0, 0);
  server.heldTurnPosted = true;
  server.heldTurnPostedAt = server.os.tickCount();
}

// Sets the run record's timer for the rest of the gap since its last save when a save waits: a
// process killed a second after a move's end has then lost nothing of it.
void armRunSave(ControlServer& server) {
  const KeptRun& run = server.setup.run;
  if (!run.pending) return;
  const std::uint32_t since = server.os.tickCount() - run.savedAt;
  server.os.setTimer(server.window, kRunSaveTimerId,
                     since < kRunSaveGapMs ? kRunSaveGapMs - since : 1);
}

// Routes a motion request as the one running move; afterwards the held requests get their turns.
void runMove(ControlServer& server, Connection& connection) {
  server.moveRunning = true;
  keepRun(server.motion, server.setup, KeepAt::MoveStart);
  route(server, connection);
  server.moveRunning = false;
  // After the answer has gone out: the file's write never delays it.
  keepRun(server.motion, server.setup, KeepAt::MoveEnd);
  armRunSave(server);
  if (server.held.size() != 0) postHeldTurn(server);
}

// Serves the request just received into the connection. Requests nested in a move are served at
// once, except motion requests: while a move runs or held requests wait their turn, they are
// held, and run one per turn of the message loop (onHeldTurn) in arrival order, so no two moves
// interleave their steps and no burst of them holds the window's thread.
void serve(ControlServer& server, Connection& connection) {
  if (!isMotionRequest(connection.request)) {
    route(server, connection);
    return;
  }
  if (server.moveRunning || server.held.size() != 0) {
    if (server.held.push(connection.socket)) {
      connection.state = ConnectionState::Held;
      if (!server.moveRunning && !server.heldTurnPosted) postHeldTurn(server);
    } else {
      closeConnection(server, connection.socket, Close::Orderly);
    }
    return;
  }
  runMove(server, connection);
}

// Accepts one connection from the listen queue; false when none waits.
bool acceptConnection(ControlServer& server, SocketHandle listener) {
  const SocketHandle socket = server.os.accept(listener);
  if (socket == os::kInvalidSocket) return false;
  const std::uint32_t now = server.os.tickCount();
  // A full table would otherwise refuse every new client for as long as idle, lingering or slow
  // ones hold it: make room by closing the connection that has drained longest (it has its
  // answer), else the one that has waited longest without a request, else the one whose answer
  // has been going out longest (a reader too slow to be dropped for stalling, which must not take
  // its cut answer for a whole one: a reset). A connection accepted within kRequestGraceMs is not
  // yet idle, only waiting for its request's event (connections come in bursts, accepted before
  // any of their events): it gives way only when no answer is going out. Requests being routed
  // or held keep their slots.
  if (server.connections.add(socket, now) == nullptr) {
    Close how = Close::Now;
    Connection* oldest = server.connections.oldest(ConnectionState::Draining, now);
    Connection* waiting = server.connections.oldest(ConnectionState::Waiting, now);
    if (oldest == nullptr && waiting != nullptr && now - waiting->acceptedAt >= kRequestGraceMs) {
      oldest = waiting;
    }
    if (oldest == nullptr) {
      oldest = server.connections.oldest(ConnectionState::Sending, now);
      how = Close::Reset;
    }
    if (oldest == nullptr) {
      oldest = waiting;
      how = Close::Now;
    }
    if (oldest != nullptr) closeConnection(server, oldest->socket, how);
    if (oldest == nullptr || server.connections.add(socket, now) == nullptr) {
      // Every slot is a request being served or held.
      closeConnection(server, socket, Close::Now);
      return true;
    }
  }
  // No FD_WRITE yet: it is asked for when a send cannot take everything (sendOn).
  server.os.asyncSelect(socket, server.window, WM_SERVER_SOCKET, os::kFdRead | os::kFdClose);
  watch(server);
  return true;
}

// FD_READ, FD_WRITE and FD_CLOSE alike ask the socket what it holds. An event can be stale:
// Windows Sockets may have queued it before the server closed the connection, and a newer
// connection may have been given the same socket number since. So the event itself decides
// nothing; only the socket's answer does:
// - bytes: the connection's request: route it at once;
// - the client's close or an error: end the connection, which never sent a request;
// - nothing yet ("would block"): the request has not arrived; its own FD_READ will come.
// A draining connection's events read off what its client still sends, and close it once the
// client has closed too; a sending connection's events send on. Connections whose request is
// being routed or is held are left alone.
void takeRequest(ControlServer& server, SocketHandle socket) {
  Connection* connection = server.connections.find(socket);
  if (connection == nullptr) return;
  if (connection->state == ConnectionState::Draining) {
    closeConnection(server, socket, Close::Orderly);
    return;
  }
  // FD_WRITE says the socket takes bytes again; FD_READ and FD_CLOSE find out by trying. A reset
  // shows as a failed send. A sending connection's events send on.
  if (connection->state == ConnectionState::Sending) {
    sendOn(server, *connection);
    return;
  }
  if (connection->state != ConnectionState::Waiting) return;
  RequestBuffer& request = connection->request;
  const int received = server.os.recv(socket, request.bytes, static_cast<int>(kRequestBufferSize));
  if (received > 0) {
    request.count = static_cast<std::size_t>(received);
    connection->readWhole = requestReadWhole(request);
    connection->timePassed = isMotionRequest(request);  // its move's boxes let time pass
    serve(server, *connection);
  } else if (received == 0 || !server.os.socketWouldBlock()) {
    closeConnection(server, socket, Close::Orderly);
  }
}

// The timer's look at one connection: see onIdleCheck.
void checkIdle(ControlServer& server, SocketHandle socket, std::uint32_t now) {
  Connection* connection = server.connections.find(socket);
  if (connection == nullptr) return;
  switch (connection->state) {
    case ConnectionState::Waiting:
      if (now - connection->acceptedAt >= kIdleCloseMs) closeConnection(server, socket, Close::Now);
      break;
    case ConnectionState::Sending:
      // Sends on here too: a lost FD_WRITE (Wine's box loop can drop a queued message) then
      // costs a second, not the answer.
      sendOn(server, *connection);
      if (connection->state == ConnectionState::Sending && stalled(connection->outbox, now)) {
        closeConnection(server, socket, Close::Reset);
      }
      break;
    case ConnectionState::Draining:
      if (now - connection->drainingSince >= kDrainMs) closeConnection(server, socket, Close::Now);
      break;
    default:
      break;
  }
}
}  // namespace

void startServer(ControlServer& server, WindowHandle window) {
  Os& os = server.os;
  server.window = window;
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
  address.port = os.networkOrder16(server.port);
  address.address = server.listenAddress;
  if (os.bind(server.listener, address) == os::kSocketError) return;  // port 80 taken
  os.listen(server.listener, kListenBacklog);
  os.setTimer(window, kAcceptTimerId, kAcceptCheckMs);
  // Once, before the first request's event: a changing request's Host is judged against them.
  server.ownNames = askOwnNames(os);
}

void onSocketEvent(ControlServer& server, SocketHandle socket, long event) {
  switch (event) {
    case os::kFdAccept:
      acceptConnection(server, socket);
      break;
    case os::kFdRead:
    case os::kFdWrite:
    case os::kFdClose:
      takeRequest(server, socket);
      break;
    default:
      break;
  }
}

void onHeldTurn(ControlServer& server) {
  server.heldTurnPosted = false;
  if (server.moveRunning) return;  // dispatched by a box of the running move
  if (!server.heldTurnQueued) {
    server.heldTurnQueued = true;
    postHeldTurn(server);
    return;
  }
  server.heldTurnQueued = false;
  SocketHandle next = os::kInvalidSocket;
  while (server.held.pop(next)) {
    // A held connection is never closed while it waits, so its slot is still there.
    Connection* held = server.connections.find(next);
    if (held == nullptr) continue;
    // Once the main window is gone no move is begun: its pause and steps would only delay the
    // end of the program. The rest are closed in the turns that follow.
    if (server.os.quitPending()) {
      closeConnection(server, next, Close::Orderly);
      continue;
    }
    runMove(server, *held);
    return;
  }
}

void onRunSaveCheck(ControlServer& server) {
  server.os.killTimer(server.window, kRunSaveTimerId);
  if (server.moveRunning) return;  // the move's end saves it, or sets the timer again
  keepRun(server.motion, server.setup, KeepAt::Check);
  armRunSave(server);  // a tick that came early
}

void onAcceptCheck(ControlServer& server) {
  // Bounded: a listen queue holds no more than a few connections.
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    if (!acceptConnection(server, server.listener)) break;
  }
}

void onIdleCheck(ControlServer& server) {
  const std::uint32_t now = server.os.tickCount();
  server.connections.forEachSocket(
      [&server, now](SocketHandle socket) { checkIdle(server, socket, now); });
  const bool heldWait = server.held.size() != 0 && !server.moveRunning;
  if (heldWait && (!server.heldTurnPosted || now - server.heldTurnPostedAt >= kIdleCheckMs)) {
    postHeldTurn(server);
  }
  if (!server.connections.anyWatched() && !heldWait) {
    server.os.killTimer(server.window, kIdleTimerId);
    server.idleTimerRunning = false;
  }
}
