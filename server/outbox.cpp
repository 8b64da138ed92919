#include "server/outbox.h"

#include <climits>

bool fillOutbox(Os& os, PageCopies& copies, const PagePath& pagePath, const char* prefix,
                std::uint32_t prefixSize, Outbox& outbox, std::uint32_t now) {
  emptyOutbox(outbox);
  // The prefix goes out even when the page file cannot: the "x" answer stands on its own.
  const PageFile page(os, copies, pagePath);
  std::uint32_t pageSize = static_cast<std::uint32_t>(page.size());
  if (pageSize > UINT32_MAX - prefixSize) pageSize = 0;
  if (pageSize != 0) outbox.page = page.bytes();
  outbox.prefix = prefix;
  outbox.prefixSize = prefixSize;
  outbox.size = prefixSize + pageSize;
  outbox.movedAt = now;
  if (outbox.empty()) emptyOutbox(outbox);
  return !outbox.empty();
}

SendProgress sendFromOutbox(Os& os, SocketHandle socket, Outbox& outbox, std::uint32_t now) {
  SendProgress progress = SendProgress::Done;
  while (outbox.sent < outbox.size) {
    // The prefix, then the body: each as far as the socket takes it.
    const bool inPrefix = outbox.sent < outbox.prefixSize;
    const char* body =
        outbox.page ? reinterpret_cast<const char*>(outbox.page->data()) : outbox.own.data();
    const char* next =
        inPrefix ? outbox.prefix + outbox.sent : body + (outbox.sent - outbox.prefixSize);
    const std::uint32_t left = (inPrefix ? outbox.prefixSize : outbox.size) - outbox.sent;
    const int sent = os.send(socket, next, static_cast<int>(left < INT_MAX ? left : INT_MAX));
    if (sent > 0) {
      outbox.sent += static_cast<std::uint32_t>(sent);
      outbox.movedAt = now;
      continue;
    }
    // The socket is non-blocking: a full send buffer is "would block", not an error.
    progress = sent < 0 && os.socketWouldBlock() ? SendProgress::Pending : SendProgress::Failed;
    break;
  }
  if (progress != SendProgress::Pending) emptyOutbox(outbox);
  return progress;
}

bool stalled(const Outbox& outbox, std::uint32_t now) {
  return !outbox.empty() && now - outbox.movedAt >= kStallDropMs;
}

void emptyOutbox(Outbox& outbox) {
  outbox.prefix = nullptr;
  outbox.prefixSize = 0;
  outbox.page.reset();
  outbox.own.clear();  // keeps its capacity
  outbox.size = 0;
  outbox.sent = 0;
  outbox.movedAt = 0;
}
