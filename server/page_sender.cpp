#include "server/page_sender.h"

namespace {
// GetFileSize's failure value; no page file comes near 4 GiB.
constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;
}  // namespace

ConnectionEnd sendPage(Os& os, const PagePath& pagePath, SocketHandle socket, SendBudget& budget) {
  const FileHandle file = os.createFile(pagePath.text, os::kGenericRead, 0, os::kOpenExisting, 0);
  if (file != os::kInvalidFile) {
    const std::uint32_t size = os.getFileSize(file);
    if (size != 0 && size != kInvalidFileSize) {
      if (const MemoryHandle block = os.globalAlloc(os::kGmemZeroInit, size)) {
        if (void* bytes = os.globalLock(block)) {
          // Only the bytes the read delivered: a file cut short meanwhile sends no zero filler.
          const std::uint32_t read = os.readFile(file, bytes, size);
          sendAll(os, socket, bytes, read < size ? read : size, budget);
          os.globalUnlock(block);
        }
        os.globalFree(block);
      }
    }
    os.closeHandle(file);
  }
  return endConnection(os, socket);
}
