// The modal boxes the program has up, each named by a serial number, and the ways the program
// closes one as its OK button does: for the operator at the panel, and by itself for step boxes
// while the operator holds Hold to run. A box here is an intent: how it is shown and closed is the
// platform front end's (Os::showBox, Os::closeBox), so nothing here knows a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/hold_lease.h"
#include "platform/os.h"

enum class BoxKind {
  Step,        // a step's "nDebug" trace box
  LinkResult,  // the outcome of opening the serial link: "SUCCES!" or "Nasol :("
  About,       // the About box
};

// The kind as the state answer names it: "step", "link" or "about".
const char* boxKindName(BoxKind kind);

struct ShownBox {
  BoxKind kind = BoxKind::Step;
  std::string caption;
  std::string text;
  std::uint64_t serial = 0;  // 1 for the run's first box, one more for every box after it
  std::uint32_t step = 0;    // a step box: the step's number within its move, from 1; else 0
  bool closing = false;      // its OK has been given; it goes when control returns to its loop
};

// The message on which the program asks itself, through its own queue, to close a step box while
// the operator holds: wParam is the box's serial number (its low bits on a 32-bit system). It is
// posted to the main window as the box is shown and handled by the box's own loop, so the box is
// up by then.
constexpr unsigned WM_CONFIRM_STEP = os::kWmUser + 102;  // 1126

// One per program.
struct ModalBoxes {
  // Every box whose call has not returned, outermost first: each runs in the loop of the one
  // before it, so only the last can be the one the operator sees on top.
  std::vector<ShownBox> open;
  std::uint64_t lastSerial = 0;  // the serial number of the latest box shown
  HoldLease hold;
};

// The box that is up: the innermost whose OK has not been given; null when none is.
const ShownBox* boxUp(const ModalBoxes& boxes);

// Whether a box of Window1's own (the link's result, About) is open at any depth: it disables
// the window, so none of its buttons takes a click.
bool windowBoxOpen(const ModalBoxes& boxes);

// Asks the front end for a box (os.showBox) and keeps it in `boxes` while it is open; returns the
// box's result once it has been closed. The window's boxes (every kind but Step) belong to the
// main window. A step box shown while the lease is alive posts its own WM_CONFIRM_STEP.
int showBox(Os& os, ModalBoxes& boxes, BoxKind kind, const char* text, const char* caption,
            unsigned style, std::uint32_t step = 0);

enum class CloseResult {
  Closed,     // its OK has been given
  NoSuchBox,  // the box up is another one, or none is up
  NotFound,   // the box is up, but the front end finds no box of this program for it
};

// Closes the box that is up as its OK button does, only when it is the one numbered `serial`: a
// late or repeated request never closes a later box. Called from a handler that the box's own loop
// runs, so the box goes as soon as that handler returns.
CloseResult closeBox(Os& os, ModalBoxes& boxes, std::uint64_t serial);

// WM_CONFIRM_STEP for the box numbered `serial` (as its wParam carries it): closes it only while
// the lease is alive at this moment and it is the step box up. True when it closed it.
//
// Events of the message `servedFirst` (the sockets') that wait in the queue are served first:
// the confirmation is posted again behind them. A release among them then ends the lease before
// the box is closed, so no step follows a release that had arrived; without this a release
// would wait behind its connection's accept, and each of those events lets one more step out.
bool confirmStep(Os& os, ModalBoxes& boxes, std::uintptr_t serial, unsigned servedFirst);

// A renewal of the lease for the hold `token`, which also closes the step box that is up, if one
// is: a box shown while the lease had run out stays up only until the operator holds again.
// Nothing is done for a renewal renewHold does not take (no token, or a spent one).
Renewal holdToRun(Os& os, ModalBoxes& boxes, HoldToken token);
