// What the fuzz targets share: the input copied to a heap block of exactly its length, and a check
// that ends the run with a report when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz {

// The bytes of `data` in a block of their own, `size` long and no longer, so AddressSanitizer
// reports a read of even one byte past them. The fuzzer's own buffer may have room behind it.
inline std::unique_ptr<std::uint8_t[]> exactCopy(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  return copy;
}

// A failed property is a finding like a crash: libFuzzer keeps the input that caused it.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

}  // namespace fuzz
