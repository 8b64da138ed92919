// What the fuzz targets share: the input copied to a heap block of exactly its length, a check
// that ends the run with a report when a property fails, and a bound on the steps of one input.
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

// Thrown from the fake's message box once an input has shown `kMaxBoxes` boxes, and caught by the
// target around everything the input drives. A legal move may take two billion steps, each
// waiting on its trace box; the box is where the program waits on the operator, so ending the
// input there is an operator who stops closing boxes and ends the program, and the program's own
// logic stays as it is. Each input runs on records of its own, so nothing outlives the throw.
struct StepBudgetSpent {};
constexpr std::size_t kMaxBoxes = 1024;

// Counts the boxes of one input; past kMaxBoxes it ends the input.
class StepBudget {
 public:
  void spendOne() {
    if (++boxes_ > kMaxBoxes) throw StepBudgetSpent{};
  }
  std::size_t boxes() const { return boxes_; }

 private:
  std::size_t boxes_ = 0;
};

}  // namespace fuzz
