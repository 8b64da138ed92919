// The page file that answers a request, read afresh for each answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "server/page_path.h"

// Reads the file named by `pagePath` (exclusively, only if it exists) into a zero-filled block and
// holds block and file until it goes out of scope, when it releases both. A missing, held or empty
// file reads as no bytes.
class PageFile {
 public:
  PageFile(Os& os, const PagePath& pagePath);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const void* bytes() const { return bytes_; }
  // The bytes the read delivered: a file cut short after its size was taken has no zero filler.
  std::size_t size() const { return size_; }

 private:
  Os& os_;
  FileHandle file_ = os::kInvalidFile;
  MemoryHandle block_ = 0;
  void* bytes_ = nullptr;
  std::size_t size_ = 0;
};
