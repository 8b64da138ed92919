#include "server/connection_table.h"

Connection* ConnectionTable::find(SocketHandle socket) {
  for (Connection& connection : slots_) {
    if (connection.state != ConnectionState::Free && connection.socket == socket) {
      return &connection;
    }
  }
  return nullptr;
}

Connection* ConnectionTable::add(SocketHandle socket, std::uint32_t now) {
  for (Connection& connection : slots_) {
    if (connection.state == ConnectionState::Free) {
      connection = Connection{socket, ConnectionState::Waiting, now};
      return &connection;
    }
  }
  return nullptr;
}

void ConnectionTable::remove(SocketHandle socket) {
  if (Connection* connection = find(socket)) *connection = Connection{};
}

bool ConnectionTable::anyWatched() const {
  for (const Connection& connection : slots_) {
    if (connection.state == ConnectionState::Waiting ||
        connection.state == ConnectionState::Draining) {
      return true;
    }
  }
  return false;
}
