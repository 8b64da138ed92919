#include "server/page_file.h"

namespace {
// GetFileSize's failure value; no page file comes near 4 GiB.
constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;
}  // namespace

PageFile::PageFile(Os& os, const PagePath& pagePath) : os_(os) {
  file_ = os.createFile(pagePath.text, os::kGenericRead, 0, os::kOpenExisting, 0);
  if (file_ == os::kInvalidFile) return;
  const std::uint32_t size = os.getFileSize(file_);
  if (size == 0 || size == kInvalidFileSize) return;
  block_ = os.globalAlloc(os::kGmemZeroInit, size);
  if (!block_) return;
  bytes_ = os.globalLock(block_);
  if (bytes_ == nullptr) return;
  const std::uint32_t read = os.readFile(file_, bytes_, size);
  size_ = read < size ? read : size;
}

PageFile::~PageFile() {
  if (bytes_ != nullptr) os_.globalUnlock(block_);
  if (block_) os_.globalFree(block_);
  if (file_ != os::kInvalidFile) os_.closeHandle(file_);
}
