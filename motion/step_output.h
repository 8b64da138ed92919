// The step output: every step traced in an "nDebug" box, then written and paced on the link.
#pragma once

#include <cstdint>

#include "motion/modal_boxes.h"
#include "motion/motion_state.h"
#include "motion/serial_link.h"
#include "motion/step_code.h"
#include "motion/step_tally.h"
#include "platform/os.h"

// What a step reaches: the system, the registers (the step delay is read at every step), the
// link (its state is read at every step, so the operator's buttons act on a running move) and the
// tally of the steps made and the bytes written, and the boxes up (each step's box is one).
struct MotionContext {
  Os& os;
  MotionState& state;
  SerialLink& link;
  StepTally& tally;
  ModalBoxes& boxes;
};

// Shows `number` as unsigned decimal text in a box captioned "nDebug" with no owner and one OK
// button, kept in motion.boxes as the running move's next step; returns when it has been closed
// (by the operator, or by the program while the operator holds). The box's loop dispatches
// further messages.
void StepTrace(MotionContext& motion, std::uint32_t number);

// One step: its trace box, then, only while the link is open, its byte and the step delay. The
// step counts as done once its box is closed; its byte counts in the written position only when
// the device took it.
// False, with no byte, when the box returned because the program is ending: closing the main
// window ends every box at once, and no step goes out that the operator has not seen.
bool emitStep(MotionContext& motion, StepCode code);
