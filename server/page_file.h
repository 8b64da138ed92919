// The page file that answers a request: opened exclusively for every answer, its bytes read afresh
// or taken from a copy while the file's stamp proves it unchanged since the copy was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os.h"
#include "server/page_path.h"

// A copy is kept only of a page of at most this many bytes: three of them stay small.
constexpr std::size_t kPageCopyMaxBytes = 128 * 1024;
// A copy is kept only when the file's last-write and change times were at least this long past
// when its read began: 100 ns units, 2 s. File systems keep times as coarse as 2 s (FAT), and a
// write within the same tick of the clock leaves the same times, so a file changed just now may
// change again without its stamp showing it.
constexpr std::uint64_t kSettledTime = 20000000;

// The copies of the page files, one for each page letter: what the last read of that page
// delivered, and the stamp the file had then. A copy serves a request only while the file at the
// path has that same stamp. One per program.
class PageCopies {
 public:
  struct Copy {
    char letter = '\0';  // '\0': no copy in this slot
    FileStamp stamp;
    std::vector<std::uint8_t> bytes;
  };
  // The copy of page `letter` whose stamp is `stamp`, or nullptr.
  const Copy* find(char letter, const FileStamp& stamp) const;
  // Keeps `bytes` as the copy of page `letter`, read while the file had `stamp`.
  const Copy& keep(char letter, const FileStamp& stamp, std::vector<std::uint8_t>&& bytes);
  // Drops the copy of page `letter`, if any.
  void drop(char letter);

 private:
  std::array<Copy, 3> copies_{};  // the pages C:\a, C:\c and C:\s
};

// Opens the file named by `pagePath` exclusively (only if it exists) and holds it until it goes
// out of scope. While the file's stamp at the path is that of the page's copy, its bytes are the
// copy's; else they are read from the open file, and kept as the new copy when the read proves
// itself whole and settled (see page_file.cpp). A missing, held, folder or empty page has no
// bytes; so has a page larger than the memory left to read it into (the program is 32-bit:
// 2 GiB of address space), which is answered as a missing page is, with a close.
class PageFile {
 public:
  PageFile(Os& os, PageCopies& copies, const PagePath& pagePath);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Valid while this PageFile lives and no other one of the same page is made.
  const void* bytes() const { return bytes_; }
  // The bytes the read delivered: a file cut short after its size was taken has no zero filler.
  std::size_t size() const { return size_; }

 private:
  void readAfresh(PageCopies& copies, const PagePath& pagePath, const FileStamp& atPath);

  Os& os_;
  FileHandle file_ = os::kInvalidFile;
  // What a read delivered, when it was not kept as the copy: a block of global memory, whose
  // allocation fails with no exception when the page is too large.
  MemoryHandle read_ = 0;
  const void* bytes_ = nullptr;
  std::size_t size_ = 0;
};
