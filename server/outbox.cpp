#include "server/outbox.h"

#include <climits>
#include <cstring>

bool fillOutbox(Os& os, PageCopies& copies, const PagePath& pagePath, const char* prefix,
                std::uint32_t prefixSize, Outbox& outbox, std::uint32_t now) {
  emptyOutbox(os, outbox);
  // The prefix goes out even when the page file cannot: the "x" answer stands on its own.
  const PageFile page(os, copies, pagePath);
  std::uint32_t pageSize = static_cast<std::uint32_t>(page.size());
  if (pageSize > UINT32_MAX - prefixSize) pageSize = 0;
  if (prefixSize + pageSize != 0) {
    if (const MemoryHandle block = os.globalAlloc(os::kGmemZeroInit, prefixSize + pageSize)) {
      if (auto* bytes = static_cast<char*>(os.globalLock(block))) {
        if (prefixSize != 0) std::memcpy(bytes, prefix, prefixSize);
        if (pageSize != 0) std::memcpy(bytes + prefixSize, page.bytes(), pageSize);
        os.globalUnlock(block);
        outbox = Outbox{block, prefixSize + pageSize, 0, now};
      } else {
        os.globalFree(block);
      }
    }
  }
  return !outbox.empty();
}

bool fillOutboxWith(Os& os, const void* bytes, std::uint32_t size, Outbox& outbox,
                    std::uint32_t now) {
  emptyOutbox(os, outbox);
  if (size == 0) return false;
  const MemoryHandle block = os.globalAlloc(os::kGmemZeroInit, size);
  if (!block) return false;
  auto* into = static_cast<char*>(os.globalLock(block));
  if (into == nullptr) {
    os.globalFree(block);
    return false;
  }
  std::memcpy(into, bytes, size);
  os.globalUnlock(block);
  outbox = Outbox{block, size, 0, now};
  return true;
}

SendProgress sendFromOutbox(Os& os, SocketHandle socket, Outbox& outbox, std::uint32_t now) {
  const auto* bytes = static_cast<const char*>(os.globalLock(outbox.block));
  if (bytes == nullptr) {
    emptyOutbox(os, outbox);
    return SendProgress::Failed;
  }
  SendProgress progress = SendProgress::Done;
  while (outbox.sent < outbox.size) {
    const std::uint32_t left = outbox.size - outbox.sent;
    const int sent =
        os.send(socket, bytes + outbox.sent, static_cast<int>(left < INT_MAX ? left : INT_MAX));
    if (sent > 0) {
      outbox.sent += static_cast<std::uint32_t>(sent);
      outbox.movedAt = now;
      continue;
    }
    // The socket is non-blocking: a full send buffer is "would block", not an error.
    progress = sent < 0 && os.lastSocketError() == os::kWsaEWouldBlock ? SendProgress::Pending
                                                                       : SendProgress::Failed;
    break;
  }
  os.globalUnlock(outbox.block);
  if (progress != SendProgress::Pending) emptyOutbox(os, outbox);
  return progress;
}

bool stalled(const Outbox& outbox, std::uint32_t now) {
  return !outbox.empty() && now - outbox.movedAt >= kStallDropMs;
}

void emptyOutbox(Os& os, Outbox& outbox) {
  if (outbox.empty()) return;
  os.globalFree(outbox.block);
  outbox = Outbox{};
}
