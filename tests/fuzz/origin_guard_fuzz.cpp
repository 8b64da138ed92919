// judgeChange and judgeStateRequest over arbitrary heads: no read past the count, no byte past it
// counts, and the state answer is never refused for a head that allows a change.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "server/origin_guard.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OwnNames own;
  own.names = {"workshop", "workshop.example.com", "workshop.fritz.box"};
  const auto head = fuzz::exactCopy(data, size);
  const Verdict change = judgeChange(head.get(), size, own);
  const Verdict state = judgeStateRequest(head.get(), size, own);
  fuzz::require(!change.obeyed() || state.obeyed(),
                "a head that may change the machine may read its state");

  // The same bytes followed by the end of a head, a foreign Host and a cross-site marker: past
  // the count, they are no part of the request.
  static const char kTail[] = "\r\n\r\nHost: evil.example\r\nSec-Fetch-Site: cross-site\r\n\r\n";
  std::unique_ptr<std::uint8_t[]> longer(new std::uint8_t[size + sizeof kTail]);
  if (size != 0) std::memcpy(longer.get(), data, size);
  std::memcpy(longer.get() + size, kTail, sizeof kTail);
  fuzz::require(judgeChange(longer.get(), size, own).refusal == change.refusal,
                "bytes past the count change no change's judgement");
  fuzz::require(judgeStateRequest(longer.get(), size, own).refusal == state.refusal,
                "bytes past the count change no state request's judgement");
  return 0;
}
