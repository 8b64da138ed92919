// Whole sends and reset-free closes on a connection's non-blocking socket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

// How long one answer may wait, in all, for a client that takes its bytes slowly: ms. A client
// that reads nothing for that long loses its answer; the window's thread is blocked meanwhile.
constexpr std::uint32_t kSendWaitMs = 3000;

// After its answer a connection reads off what the client still sends, for at most kDrainMs in
// all and kDrainMaxBytes, and stops once no byte has come for kDrainQuietMs.
constexpr std::uint32_t kDrainMs = 1000;
constexpr std::uint32_t kDrainQuietMs = 50;
constexpr std::size_t kDrainMaxBytes = 64 * 1024;

// What is left of one answer's waiting time.
struct SendBudget {
  std::uint32_t waitLeftMs = kSendWaitMs;
};

// Sends all `size` bytes, waiting for room on the socket while the budget lasts. False when they
// could not all go out (an error, or the budget ran out); then some of them may have been sent.
bool sendAll(Os& os, SocketHandle socket, const void* bytes, std::size_t size, SendBudget& budget);

// Ends a connection without a reset: shuts down the sending side, reads off what the client still
// sends (closing with unread bytes would reset the connection and the client could lose the
// answer), then closes the socket. The last operation of every connection, answered or not.
// `drainMs` bounds the wait for more bytes; 0 reads off only what has arrived, for a connection
// that never sent a request: it has no answer to lose, and waiting for a client that has gone
// dead would block the window's thread kDrainQuietMs per connection.
void closeConnection(Os& os, SocketHandle socket, std::uint32_t drainMs = kDrainMs);
