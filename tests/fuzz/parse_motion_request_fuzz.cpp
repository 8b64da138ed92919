// parseMotionRequest over arbitrary request bytes, against the recording fake (which only records
// its sleeps). Besides the sanitizers' findings it checks what must hold for every request.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "motion/request_parser.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/fake_os.h"

namespace {

struct Outcome {
  bool lineEnded;
  MotionState state;
  std::vector<std::string> log;
};

Outcome parse(const std::uint8_t* data, std::size_t size) {
  const auto request = fuzz::exactCopy(data, size);
  FakeOs os;
  ShownRegisters shown(os);
  Outcome out{};
  out.lineEnded = parseMotionRequest(request.get(), size, out.state, os, shown);
  out.log = os.log;

  for (std::uint32_t ms : os.sleeps) fuzz::require(ms <= kMaxPauseMs, "no pause passes the cap");
  fuzz::require(os.sleeps.size() <= 1, "a request pauses at most once");
  // Each register was last shown with the value it was left with; one never shown never changed.
  const struct {
    Register shown;
    std::uint32_t value;
  } registers[] = {{Register::LineNumber, out.state.lineNumber},
                   {Register::StepDelay, out.state.stepDelay},
                   {Register::X, out.state.x},
                   {Register::Y, out.state.y},
                   {Register::Z, out.state.z}};
  for (const auto& r : registers) {
    const auto last = shown.values.find(r.shown);
    fuzz::require(last == shown.values.end() ? r.value == 0 : last->second == r.value,
                  "every register shown is the register's value");
  }
  return out;
}

bool same(const Outcome& a, const Outcome& b) {
  const MotionState& s = a.state;
  const MotionState& t = b.state;
  return a.lineEnded == b.lineEnded && a.log == b.log && s.x == t.x && s.previousX == t.previousX &&
         s.y == t.y && s.previousY == t.previousY && s.z == t.z && s.lineNumber == t.lineNumber &&
         s.stepDelay == t.stepDelay;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome whole = parse(data, size);

  const void* cr = size > 1 ? std::memchr(data + 1, '\r', size - 1) : nullptr;
  fuzz::require(whole.lineEnded == (cr != nullptr), "the scan ends at a \\r, from byte 1 on");
  if (cr != nullptr) {
    // The header lines below the request line change nothing.
    const std::size_t line = static_cast<const std::uint8_t*>(cr) - data + 1;
    fuzz::require(same(whole, parse(data, line)), "only the request line is scanned");
  }
  if (size != 0) {
    // Byte 0, the method's first letter, is never examined: make it a key.
    std::vector<std::uint8_t> keyFirst(data, data + size);
    keyFirst[0] = 'X';
    fuzz::require(same(whole, parse(keyFirst.data(), size)), "byte 0 is never examined");
  }
  return 0;
}
