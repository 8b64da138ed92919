// The motion registers: the target point, where the machine last was, and the step pacing.
#pragma once

#include <cstdint>

// One per program, zero at start. Every register is 32-bit and taken as unsigned.
struct MotionState {
  std::uint32_t x = 0;           // steps; target X of the next move
  std::uint32_t previousX = 0;   // steps; where the next move starts on X
  std::uint32_t y = 0;           // steps
  std::uint32_t previousY = 0;   // steps
  std::uint32_t z = 0;           // steps; shown, never stepped
  std::uint32_t lineNumber = 0;  // a move follows a parse only when non-zero
  std::uint32_t stepDelay = 0;   // ms; paused at "p=" and after every step written
};

// The longest pause the program makes for one step delay, in ms. A step delay of 2^32 - 1 would
// be an endless Sleep and values near it would block the window and server for weeks.
constexpr std::uint32_t kMaxPauseMs = 10000;

// The pause made for `stepDelay`: the register's value, capped at kMaxPauseMs.
constexpr std::uint32_t pauseFor(std::uint32_t stepDelay) {
  return stepDelay < kMaxPauseMs ? stepDelay : kMaxPauseMs;
}
