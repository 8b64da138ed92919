// The one-byte command for one motor step, as the serial device takes it.
#pragma once

#include <cstdint>

enum class StepCode : std::uint8_t {
  XUp = 'B',    // 0x42, X one step towards larger values
  XDown = 'A',  // 0x41
  YUp = 'D',    // 0x44
  YDown = 'C',  // 0x43
};

// The number shown in a step's trace box: 0 "B", 1 "A", 2 "D", 3 "C".
constexpr std::uint32_t traceNumber(StepCode code) {
  switch (code) {
    case StepCode::XUp:
      return 0;
    case StepCode::XDown:
      return 1;
    case StepCode::YUp:
      return 2;
    case StepCode::YDown:
      return 3;
  }
  return 0;
}
