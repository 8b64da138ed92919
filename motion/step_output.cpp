#include "motion/step_output.h"

#include <cstdio>

void StepTrace(Os& os, std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
  os.messageBox(0, text, "nDebug", os::kMbOk);
}

StepResult emitStep(MotionContext& motion, StepCode code) {
  StepTrace(motion.os, traceNumber(code));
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
