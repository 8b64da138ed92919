// The step output: every step traced in an "nDebug" box, then written and paced on the link.
#pragma once

#include <cstdint>

#include "motion/link_sink.h"
#include "motion/modal_boxes.h"
#include "motion/motion_state.h"
#include "motion/serial_link.h"
#include "motion/step_code.h"
#include "motion/step_tally.h"
#include "platform/os.h"

// What a step reaches: the system, the registers (the step delay is read at every step), the
// link (its state is read at every step, so the operator's buttons act on a running move), the
// tally of the steps made and the bytes written, what shows the link closed, and the boxes up
// (each step's box is one).
struct MotionContext {
  Os& os;
  MotionState& state;
  SerialLink& link;
  StepTally& tally;
  LinkSink& linkShown;
  ModalBoxes& boxes;
};

enum class StepResult {
  Made,      // its box was closed; with the link open, the device took its byte
  Ending,    // the box returned because the program is ending: no byte
  LinkLost,  // the device did not take the byte: the link is closed now
  Stopped,   // the operator's Stop came while its box was up: no byte
};

// Shows `number` as unsigned decimal text in a box captioned "nDebug" with no owner and one OK
// button, kept in motion.boxes as the running move's next step; returns when it has been closed
// (by the operator, or by the program while the operator holds). The box's loop dispatches
// further messages.
void StepTrace(MotionContext& motion, std::uint32_t number);

// One step: its trace box, then, only while the link is open, its byte and the step delay. The
// step counts as done once its box is closed; its byte counts in the written position only when
// the device took it.
// Ending, with no byte, when the box returned because the program is ending: closing the main
// window ends every box at once, and no step goes out that the operator has not seen.
// LinkLost when the device did not take the byte (unplugged, gone away): the link is closed as
// the operator's "!" closes it and `linkShown` is told, with no pause; the move must end, since
// every later byte would be lost as well and the machine is not where the plan says.
// Stopped, with no byte, when stopMove was called while its box was up: the box up is shown
// before its step's byte is written, so a Stop at box N leaves N - 1 steps made.
StepResult emitStep(MotionContext& motion, StepCode code);

// The operator's Stop: ends the running move at the box that is up. That box goes (when it is a
// step's: a box of the window's own nested in it stays the operator's to close), its step and
// every later one are not made. False when no move is running: nothing to stop.
bool stopMove(MotionContext& motion);
