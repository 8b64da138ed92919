#include "motion/step_output.h"

#include <cstdio>

void StepTrace(Os& os, std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
  os.messageBox(0, text, "nDebug", os::kMbOk);
}

bool emitStep(MotionContext& motion, StepCode code) {
  StepTrace(motion.os, traceNumber(code));
  if (motion.os.quitPending()) return false;
  ++motion.tally.stepsDone;
  if (!motion.link.isOpen()) return true;
  if (motion.link.writeByte(static_cast<std::uint8_t>(code))) countWritten(motion.tally, code);
  motion.os.sleep(pauseFor(motion.state.stepDelay));
  return true;
}
