/*
 * Keeps connections in a fixed array searched from the front, where the state alone marks a slot
 * as empty. Slots never move, so a pointer stays good until its connection is removed. Callers set
 * the later states and their start ticks, which the age search reads.
 */
#include "server/connection_table.h"

#include <string>
#include <utility>

Connection* ConnectionTable::find(SocketHandle socket) {
  for (Connection& connection : slots_) {
    // Free slots hold the invalid handle, so the state must be tested too.
    if (connection.state != ConnectionState::Free && connection.socket == socket) {
      return &connection;
    }
  }
  return nullptr;
}

Connection* ConnectionTable::add(SocketHandle socket, std::uint32_t now) {
  for (Connection& connection : slots_) {
    if (connection.state == ConnectionState::Free) {
      clear(connection);
      connection.socket = socket;
      connection.state = ConnectionState::Waiting;
      connection.acceptedAt = now;
      return &connection;
    }
  }
  return nullptr;
}

void ConnectionTable::remove(SocketHandle socket) {
  if (Connection* connection = find(socket)) clear(*connection);
}

void ConnectionTable::clear(Connection& connection) {
  // Moved out before the reset and emptied, so no old answer bytes carry over.
  std::string own = std::move(connection.outbox.own);
  own.clear();
  connection = Connection{};
  connection.outbox.own = std::move(own);
}

bool ConnectionTable::anyWatched() const {
  for (const Connection& connection : slots_) {
    if (connection.state == ConnectionState::Waiting ||
        connection.state == ConnectionState::Sending ||
        connection.state == ConnectionState::Draining) {
      return true;
    }
  }
  return false;
}

Connection* ConnectionTable::oldest(ConnectionState state, std::uint32_t now) {
  auto since = [state](const Connection& connection) {
    switch (state) {
      case ConnectionState::Draining:
        return connection.drainingSince;
      case ConnectionState::Sending:
        return connection.sendingSince;
      default:
        return connection.acceptedAt;
    }
  };
  // Unsigned subtraction survives the wrap: at now = 5, a start of 0xFFFFFFFB is 10 ms old. Equal
  // ages keep the earlier slot.
  Connection* oldest = nullptr;
  for (Connection& connection : slots_) {
    // Ages, not tick counts, are compared: the tick count wraps after 49.7 days.
    if (connection.state == state &&
        (oldest == nullptr || now - since(connection) > now - since(*oldest))) {
      oldest = &connection;
    }
  }
  return oldest;
}
