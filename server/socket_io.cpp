#include "server/socket_io.h"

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
    if (received < 0 && os.socketWouldBlock()) return ConnectionEnd::Draining;
    break;  // 0: the client has closed its side too; another error: nothing more will come
  }
  os.closesocket(socket);
  return ConnectionEnd::Closed;
}
