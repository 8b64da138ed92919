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

void closeConnection(Os& os, SocketHandle socket, std::uint32_t drainMs) {
  os.shutdown(socket, os::kSdSend);
  char scratch[512];
  std::size_t drained = 0;
  std::uint32_t leftMs = drainMs;
  while (drained < kDrainMaxBytes) {
    const int received = os.recv(socket, scratch, sizeof scratch);
    if (received > 0) {
      drained += static_cast<std::size_t>(received);
      continue;
    }
    // 0: the client has closed its side too. An error other than "would block": nothing more
    // will come.
    if (received == 0 || !wouldBlock(os) || leftMs == 0) break;
    const bool readable = waitTimed(os, leftMs, std::min(leftMs, kDrainQuietMs),
                                    [&](std::uint32_t ms) { return os.waitReadable(socket, ms); });
    if (!readable) break;
  }
  os.closesocket(socket);
}
