/*
 * Carries out a move one step at a time: the trace box first, then the quit and Stop checks, then
 * the byte and its pause; stopMove reaches a waiting emitStep through the shared tally.
 */
#include "motion/step_output.h"

#include <cstdio>

void StepTrace(MotionContext& motion, std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
  // stepsDone rises only after the box returns, so the first box, with 0 done, is numbered 1.
  showBox(motion.os, motion.boxes, BoxKind::Step, text, "nDebug", os::kMbOk,
          motion.tally.stepsDone + 1);
}

StepResult emitStep(MotionContext& motion, StepCode code) {
  StepTrace(motion, traceNumber(code));
  if (motion.os.quitPending()) return StepResult::Ending;
  if (motion.tally.stopped) return StepResult::Stopped;
  ++motion.tally.stepsDone;
  if (!motion.link.isOpen()) return StepResult::Made;
  if (!motion.link.writeByte(static_cast<std::uint8_t>(code))) {
    motion.link.close();
    motion.linkShown.linkClosed();
    return StepResult::LinkLost;
  }
  countWritten(motion.tally, code);
  motion.os.sleep(pauseFor(motion.state.stepDelay));
  return StepResult::Made;
}

bool stopMove(MotionContext& motion) {
  if (!motion.tally.moving) return false;
  // Set before the box is closed, because emitStep reads it as soon as the box returns.
  motion.tally.stopped = true;
  const ShownBox* box = boxUp(motion.boxes);
  // A box the front end cannot find stays up; its step is not made whenever it is closed.
  if (box != nullptr && box->kind == BoxKind::Step) closeBox(motion.os, motion.boxes, box->serial);
  return true;
}
