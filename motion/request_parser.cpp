#include "motion/request_parser.h"

std::uint32_t readNumber(const std::uint8_t* request, std::size_t count, std::size_t position) {
  bool negative = false;
  if (position < count && request[position] == '-') {
    negative = true;
    ++position;
  }
  std::uint32_t value = 0;
  // No upper bound at '9': "=" weighs 13, "Y" 41, bytes from 0x80 up count too.
  for (; position < count && request[position] >= '0'; ++position) {
    value = value * 10u + (request[position] - std::uint32_t{'0'});
  }
  return negative ? 0u - value : value;
}

bool parseMotionRequest(const std::uint8_t* request, std::size_t count, MotionState& state, Os& os,
                        RegisterSink& shown) {
  // Byte 0, the first letter of the method, is never examined. After a key the scan goes on at
  // the byte after the key's first byte and walks over the number; digits and "-" are no keys.
  // Only the first "p=" pauses: a request of repeated "p=" keys would otherwise hold the window's
  // thread for a capped pause per key (a 1024-byte request, the better part of an hour).
  bool paused = false;
  for (std::size_t at = 1; at < count; ++at) {
    const std::uint8_t byte = request[at];
    const bool pairFits = at + 1 < count;
    if (byte == 'e' && pairFits && request[at + 1] == '=') {
      state.lineNumber = readNumber(request, count, at + 2);
      shown.show(Register::LineNumber, state.lineNumber);
    } else if (byte == 'p' && pairFits && request[at + 1] == '=') {
      state.stepDelay = readNumber(request, count, at + 2);
      shown.show(Register::StepDelay, state.stepDelay);
      if (!paused) os.sleep(pauseFor(state.stepDelay));
      paused = true;
    } else if (byte == 'X') {
      state.previousX = state.x;
      state.x = readNumber(request, count, at + 1);
      shown.show(Register::X, state.x);
    } else if (byte == 'Y') {
      state.previousY = state.y;
      state.y = readNumber(request, count, at + 1);
      shown.show(Register::Y, state.y);
    } else if (byte == 'Z') {
      state.z = readNumber(request, count, at + 1);
      shown.show(Register::Z, state.z);
    } else if (byte == '\r') {
      return true;
    }
  }
  return false;
}

bool requestLineHasKey(const std::uint8_t* request, std::size_t count, std::uint8_t key) {
  for (std::size_t at = 1; at < count && request[at] != '\r'; ++at) {
    if (request[at] == key) return true;
  }
  return false;
}

void withdrawTarget(MotionState& state, RegisterSink& shown) {
  state.x = state.previousX;
  state.y = state.previousY;
  shown.show(Register::X, state.x);
  shown.show(Register::Y, state.y);
}
