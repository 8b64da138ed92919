#include "motion/step_output.h"

#include <cstdio>

void StepTrace(MotionContext& motion, std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
  showBox(motion.os, motion.boxes, BoxKind::Step, text, "nDebug", os::kMbOk,
          motion.tally.stepsDone + 1);
}

StepResult emitStep(MotionContext& motion, StepCode code) {
  StepTrace(motion, traceNumber(code));
  if (motion.os.quitPending()) return StepResult::Ending;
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
