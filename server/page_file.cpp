#include "server/page_file.h"

#include <algorithm>

namespace {
// GetFileSize's failure value; no page file comes near 4 GiB.
constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;

// The copy slot of a page letter: the routes choose only 'a', 'c' and 's'.
int slotOf(char letter) {
  switch (letter) {
    case 'a':
      return 0;
    case 'c':
      return 1;
    case 's':
      return 2;
    default:
      return -1;
  }
}

// Whether a file time lies at least kSettledTime before `began`. A time after it (the clock has
// been set back since the file was written) is not settled either.
bool settledBefore(std::uint64_t time, std::uint64_t began) {
  return time <= began && began - time >= kSettledTime;
}
}  // namespace

const PageCopies::Copy* PageCopies::find(char letter, const FileStamp& stamp) const {
  const int slot = slotOf(letter);
  if (slot < 0) return nullptr;
  const Copy& copy = copies_[static_cast<std::size_t>(slot)];
  return copy.letter == letter && copy.stamp == stamp ? &copy : nullptr;
}

void PageCopies::keep(char letter, const FileStamp& stamp, const PageBytes& bytes) {
  copies_[static_cast<std::size_t>(slotOf(letter))] = Copy{letter, stamp, bytes};
}

void PageCopies::drop(char letter) {
  const int slot = slotOf(letter);
  if (slot >= 0) copies_[static_cast<std::size_t>(slot)] = Copy{};
}

PageFile::PageFile(Os& os, PageCopies& copies, const PagePath& pagePath) : os_(os) {
  // Opened for every answer, as the file is read: a missing, held or folder page gets no answer
  // whether or not there is a copy of it.
  file_ = os.createFile(pagePath.text, os::kGenericRead, 0, os::kOpenExisting, 0);
  if (file_ == os::kInvalidFile) return;
  FileStamp atPath;
  if (!os.pathStamp(pagePath.text, atPath)) atPath = FileStamp{};
  if (const PageCopies::Copy* copy = copies.find(pagePath.letter(), atPath)) {
    bytes_ = copy->bytes;
    return;
  }
  readAfresh(copies, pagePath, atPath);
}

// Reads the open file and keeps what it read as the page's copy only when nothing can have
// changed it unseen: the path and the open file showed one stamp before the read; the read
// delivered the whole size; both times had settled when the read began, so any write since (also
// one during the read) leaves other times; and the page is small. Every later answer from the
// copy first finds that same stamp at the path: a same-size rewrite moves the change time even
// when it puts the old last-write time back, and a file renamed over the page brings a change
// time of its own.
void PageFile::readAfresh(PageCopies& copies, const PagePath& pagePath, const FileStamp& atPath) {
  const char letter = pagePath.letter();
  copies.drop(letter);
  const std::uint64_t began = os_.systemTime();
  const std::uint32_t size = os_.getFileSize(file_);
  if (size == 0 || size == kInvalidFileSize) return;
  FileStamp stamp{size, 0, 0};
  const bool timed = os_.fileTimes(file_, stamp.lastWrite, stamp.change);
  const MemoryHandle block = os_.globalAlloc(0, size);
  auto* into = block != 0 ? static_cast<std::uint8_t*>(os_.globalLock(block)) : nullptr;
  if (into == nullptr) {  // no memory for it: no bytes
    if (block != 0) os_.globalFree(block);
    return;
  }
  const std::uint32_t delivered = std::min(os_.readFile(file_, into, size), size);
  bytes_ = std::make_shared<const PageBlock>(os_, block, into, delivered);
  if (delivered == 0) {
    bytes_.reset();
    return;
  }
  const bool settled = settledBefore(stamp.lastWrite, began) && settledBefore(stamp.change, began);
  if (timed && stamp == atPath && settled && delivered == size && size <= kPageCopyMaxBytes &&
      slotOf(letter) >= 0) {
    copies.keep(letter, stamp, bytes_);
  }
}

PageBlock::~PageBlock() {
  os_.globalUnlock(block_);
  os_.globalFree(block_);
}

PageFile::~PageFile() {
  if (file_ != os::kInvalidFile) os_.closeHandle(file_);
}
