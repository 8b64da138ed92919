// What the steps have done so far: the point the written step bytes have taken the machine to,
// and how far the running move is. The registers say where the machine was told to go; this says
// where the bytes that reached the serial device took it.
#pragma once

#include <cstdint>

#include "motion/motion_state.h"
#include "motion/step_code.h"

// One per program. Coordinates are steps, 32-bit and wrapping as the registers do.
struct StepTally {
  std::uint32_t writtenX = 0;      // +1 per "B" written, -1 per "A"
  std::uint32_t writtenY = 0;      // +1 per "D" written, -1 per "C"
  bool moving = false;             // a move is stepping
  std::uint32_t stepsDone = 0;     // steps of the running (or last) move whose box was closed
  std::uint32_t stepsPlanned = 0;  // all the steps of that move: X delta + Y delta
  bool stopped = false;            // Stop ended that move at the box that was up (stopMove)
  // A Set position (takeStatedPosition) gave the axis since the start: from then on its written
  // position is the machine's own, not a count from wherever the machine stood at the start.
  bool xStated = false;
  bool yStated = false;
};

// Whether the operator has stated the position of both axes since the start (Set position).
inline bool positionConfirmed(const StepTally& tally) {
  return tally.xStated && tally.yStated;
}

// Counts one step byte the serial device took.
void countWritten(StepTally& tally, StepCode code);

// A move of `steps` steps begins; a Stop asked before it does not reach it.
void beginMove(StepTally& tally, std::uint32_t steps);

// A motion request with line number 0 is the operator telling the program where the machine
// stands, with no move: the written position takes X from the registers when the request carried
// an X key, Y when it carried a Y key. Without this, the two would differ for good after every
// Set position, and a lag from steps shown with the link closed could never be settled.
void takeStatedPosition(StepTally& tally, const MotionState& registers, bool xKey, bool yKey);
