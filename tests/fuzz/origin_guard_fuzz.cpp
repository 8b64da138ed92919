// mayChangeMachine over arbitrary heads: no read past the count, and no byte past it counts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "server/origin_guard.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OwnNames own;
  own.names = {"workshop", "workshop.example.com"};
  const auto head = fuzz::exactCopy(data, size);
  const bool verdict = mayChangeMachine(head.get(), size, own);

  // The same bytes followed by the end of a head and a cross-site marker: past the count, they
  // are no part of the request.
  static const char kTail[] = "\r\n\r\nSec-Fetch-Site: cross-site\r\n\r\n";
  std::unique_ptr<std::uint8_t[]> longer(new std::uint8_t[size + sizeof kTail]);
  if (size != 0) std::memcpy(longer.get(), data, size);
  std::memcpy(longer.get() + size, kTail, sizeof kTail);
  fuzz::require(mayChangeMachine(longer.get(), size, own) == verdict,
                "bytes past the count change nothing");
  return 0;
}
