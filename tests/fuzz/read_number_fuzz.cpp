// readNumber over arbitrary bytes, read from every position of the first few.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "motion/request_parser.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::exactCopy(data, size);
  // The same bytes with "&" behind them: the end of the count ends a number as a byte below '0'
  // does.
  std::unique_ptr<std::uint8_t[]> ended(new std::uint8_t[size + 1]);
  if (size != 0) std::memcpy(ended.get(), data, size);
  ended[size] = '&';

  const std::size_t last = size < 16 ? size : 16;
  for (std::size_t position = 0; position <= last + 1; ++position) {
    const std::uint32_t value = readNumber(text.get(), size, position);
    fuzz::require(value == readNumber(ended.get(), size + 1, position),
                  "the end of the bytes ends a number as a byte below '0' does");
  }
  return 0;
}
