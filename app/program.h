// The program's records, each existing once: the motion registers, the serial link, the tally of
// steps and written bytes, the boxes up, Window1's register fields, link buttons and port name
// field, the machine's setup and the control server, owned here and handed by reference to the
// code that works on them.
#pragma once

#include "app/link_buttons.h"
#include "app/window1_buttons.h"
#include "app/window1_fields.h"
#include "motion/modal_boxes.h"
#include "motion/motion_state.h"
#include "motion/serial_link.h"
#include "motion/step_output.h"
#include "motion/step_tally.h"
#include "platform/os.h"
#include "server/control_server.h"
#include "setup/machine_setup.h"

struct Program {
  explicit Program(Os& system)
      : os(system),
        link(system),
        fields(system),
        linkButtons(system),
        buttons(system, link, boxes),
        server(system, motion, fields, buttons, setup) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Os& os;
  MotionState state;
  SerialLink link;
  StepTally tally;
  ModalBoxes boxes;
  Window1Fields fields;
  LinkButtons linkButtons;
  Window1Buttons buttons;
  MotionContext motion{os, state, link, tally, linkButtons, boxes};
  MachineSetup setup;
  ControlServer server;
};
