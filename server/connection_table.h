// The connections the server has accepted and not yet closed, known by their sockets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "server/outbox.h"
#include "server/request_buffer.h"

enum class ConnectionState : std::uint8_t {
  Free,      // no connection in this slot
  Waiting,   // accepted; its request has not arrived
  Routing,   // its request is being acted on and answered (a move may be running)
  Held,      // its motion request waits for the running move to end (HeldRequests)
  Sending,   // its answer goes out as the socket takes it, on the socket's FD_WRITE events
  Draining,  // answered (or refused) and shut down; read off until its client closes
};

struct Connection {
  SocketHandle socket = os::kInvalidSocket;
  ConnectionState state = ConnectionState::Free;
  RequestBuffer request;            // its request's bytes, received once while Waiting
  std::uint32_t acceptedAt = 0;     // tickCount() at the accept, ms
  std::uint32_t drainingSince = 0;  // tickCount() when it began to drain, ms
  std::uint32_t sendingSince = 0;   // tickCount() when its answer began to go out, ms
  Outbox outbox;                    // the answer being sent; empty but while Sending
  bool readWhole = false;           // its request's bytes are all it sends (requestReadWhole)
  bool timePassed = false;          // its client had time to send more since they were read:
                                    // a move ran, or the answer waited for room
  bool asksForWrite = false;        // registered for FD_WRITE: a send could not take everything

 private:
  // Only the table fills and empties slots; the server closes a connection through its table.
  friend class ConnectionTable;
  Connection& operator=(const Connection&) = default;
};

// More connections than a browser or two open at once. When all are taken, a new one takes the
// slot of one that drained, waited or has been sending longest (see acceptConnection).
constexpr std::size_t kMaxConnections = 64;

class ConnectionTable {
 public:
  // The open connection on `socket`, or nullptr: a socket the server has closed is no longer
  // known, so the events Windows Sockets queued for it before the close find nothing.
  Connection* find(SocketHandle socket);
  // Records a new connection, Waiting since `now`; nullptr when the table is full.
  Connection* add(SocketHandle socket, std::uint32_t now);
  // Frees the slot of the connection on `socket`, once its socket is closed.
  void remove(SocketHandle socket);
  // Calls `visit` with the socket of every open connection, in slot order. A visit may close the
  // connection it is given (or others): the slots themselves stay where they are.
  template <typename Visit>
  void forEachSocket(Visit visit) {
    for (const Connection& connection : slots_) {
      if (connection.state != ConnectionState::Free) visit(connection.socket);
    }
  }
  // Whether a connection waits for its request, sends its answer or drains: the ones the
  // server's timer watches.
  bool anyWatched() const;
  // The connection in `state` (Waiting, Sending or Draining) that has been in it longest before
  // `now`: since its accept, since its answer began to go out, or since it began to drain.
  // nullptr when none is.
  Connection* oldest(ConnectionState state, std::uint32_t now);

 private:
  // Empties a slot for its next connection; the outbox's own buffer keeps its memory, so the
  // program's own answers allocate nothing once each slot has held one.
  static void clear(Connection& connection);

  std::array<Connection, kMaxConnections> slots_{};
};
