// The page file that answers a request: opened exclusively for every answer, its bytes read afresh
// or taken from a copy while the file's stamp proves it unchanged since the copy was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/os.h"
#include "server/page_path.h"

// A copy is kept only of a page of at most this many bytes, so that three of them stay small.
// The built panel page (pages/) must fit with room to grow: a unit test serves it.
constexpr std::size_t kPageCopyMaxBytes = 256 * 1024;
// A copy is kept only when the file's last-write and change times were at least this long past
// when its read began: 100 ns units, 2 s. File systems keep times as coarse as 2 s (FAT), and a
// write within the same tick of the clock leaves the same times, so a file changed just now may
// change again without its stamp showing it.
constexpr std::uint64_t kSettledTime = 20000000;

// A page's bytes as one read delivered them, in a block of global memory, whose allocation fails
// with no exception when the page is larger than the memory left. Shared by the page's copy and
// by every answer that sends from them, and freed when the last of them lets go: a copy replaced
// while an answer still sends from it lives until that answer is out, so the answer stays whole
// while the next one reads the changed file.
class PageBlock {
 public:
  // Takes `block`, locked at `data`; `size` bytes of it hold the page.
  PageBlock(Os& os, MemoryHandle block, const std::uint8_t* data, std::size_t size)
      : os_(os), block_(block), data_(data), size_(size) {}
  ~PageBlock();
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  Os& os_;
  MemoryHandle block_;
  const std::uint8_t* data_;
  std::size_t size_;
};
using PageBytes = std::shared_ptr<const PageBlock>;

// The copies of the page files, one for each page letter: what the last read of that page
// delivered, and the stamp the file had then. A copy serves a request only while the file at the
// path has that same stamp. One per program.
class PageCopies {
 public:
  struct Copy {
    char letter = '\0';  // '\0': no copy in this slot
    FileStamp stamp;
    PageBytes bytes;
  };
  // The copy of page `letter` whose stamp is `stamp`, or nullptr.
  const Copy* find(char letter, const FileStamp& stamp) const;
  // Keeps `bytes` as the copy of page `letter`, read while the file had `stamp`.
  void keep(char letter, const FileStamp& stamp, const PageBytes& bytes);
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

  // The page's bytes (the copy's, or what the read delivered: a file cut short after its size
  // was taken has no zero filler), for as long as a holder keeps them; null for none.
  const PageBytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_ ? bytes_->size() : 0; }

 private:
  void readAfresh(PageCopies& copies, const PagePath& pagePath, const FileStamp& atPath);

  Os& os_;
  FileHandle file_ = os::kInvalidFile;
  PageBytes bytes_;
};
