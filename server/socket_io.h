// Reset-free closes on a connection's non-blocking socket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

// After its answer a connection reads off what the client still sends until the client closes
// its side too, for at most kDrainMs (the server's timer, which looks every second, closes it
// then) and at most kDrainMaxBytes on each of its events. Nothing waits for it: the window's
// thread serves other connections meanwhile.
constexpr std::uint32_t kDrainMs = 1000;
constexpr std::size_t kDrainMaxBytes = 64 * 1024;

// How a connection's end went.
enum class ConnectionEnd {
  Closed,    // the socket is closed
  Draining,  // shut down, the client has not closed its side yet: its socket stays open, and
             // each of its later events must call readOff until it is closed
};

// Closes without a reset and without waiting: shuts down the sending side, then reads off what
// the client has sent so far (closing with unread bytes would reset the connection and the client
// could lose the answer). A client gone dead is not waited for either: the socket drains.
ConnectionEnd shutDownAndReadOff(Os& os, SocketHandle socket);

// Reads off what a shut-down connection's client has sent, without waiting, and closes the socket
// once the client has closed its side, an error has come, or kDrainMaxBytes have been read.
ConnectionEnd readOff(Os& os, SocketHandle socket);
