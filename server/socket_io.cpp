#include "server/socket_io.h"

#include <algorithm>
#include <climits>

namespace {
// Waits on `ready` for at most `limitMs`, taking the time spent off `leftMs`.
template <typename Wait>
bool waitTimed(Os& os, std::uint32_t& leftMs, std::uint32_t limitMs, Wait ready) {
  const std::uint32_t start = os.tickCount();
  const bool result = ready(limitMs);
  const std::uint32_t spent = os.tickCount() - start;  // wraps correctly
  leftMs -= std::min(spent, leftMs);
  return result;
}

bool wouldBlock(Os& os) {
  return os.lastSocketError() == os::kWsaEWouldBlock;
}
}  // namespace

bool sendAll(Os& os, SocketHandle socket, const void* bytes, std::size_t size, SendBudget& budget) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int sent = os.send(socket, next, chunk);
    if (sent > 0) {
      next += sent;
      size -= static_cast<std::size_t>(sent);
      continue;
    }
    // The socket is non-blocking: a full send buffer is "would block", not an error.
    if (sent == 0 || !wouldBlock(os) || budget.waitLeftMs == 0) return false;
    const bool writable = waitTimed(os, budget.waitLeftMs, budget.waitLeftMs,
                                    [&](std::uint32_t ms) { return os.waitWritable(socket, ms); });
    if (!writable) return false;
  }
  return true;
}

ConnectionEnd shutDownAndReadOff(Os& os, SocketHandle socket) {
  os.shutdown(socket, os::kSdSend);
  return readOff(os, socket);
}

ConnectionEnd readOff(Os& os, SocketHandle socket) {
  char scratch[512];
  std::size_t drained = 0;
  for (;;) {
    const int received = os.recv(socket, scratch, sizeof scratch);
    if (received > 0) {
      drained += static_cast<std::size_t>(received);
      if (drained >= kDrainMaxBytes) break;  // a client that never stops: close all the same
      continue;
    }
    // "Would block": the client is still there and may send more; its next event says so.
    if (received < 0 && wouldBlock(os)) return ConnectionEnd::Draining;
    break;  // 0: the client has closed its side too; another error: nothing more will come
  }
  os.closesocket(socket);
  return ConnectionEnd::Closed;
}
