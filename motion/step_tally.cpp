/*
 * Keeps a move's progress and the position its written bytes add up to.
 */
#include "motion/step_tally.h"

void countWritten(StepTally& tally, StepCode code) {
  switch (code) {
    case StepCode::XUp:
      ++tally.writtenX;
      break;
    case StepCode::XDown:
      // Unsigned, so one step down from 0 wraps to 4294967295.
      --tally.writtenX;
      break;
    case StepCode::YUp:
      ++tally.writtenY;
      break;
    case StepCode::YDown:
      --tally.writtenY;
      break;
  }
}

void beginMove(StepTally& tally, std::uint32_t steps) {
  tally.moving = true;
  tally.stepsDone = 0;
  tally.stepsPlanned = steps;
  // A flag left from a stopped move would end this one at its first box.
  tally.stopped = false;
}

void takeStatedPosition(StepTally& tally, const MotionState& registers, bool xKey, bool yKey) {
  if (xKey) {
    tally.writtenX = registers.x;
    tally.xStated = true;
  }
  if (yKey) {
    tally.writtenY = registers.y;
    tally.yStated = true;
  }
}
