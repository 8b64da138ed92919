#include "app/window1_commands.h"

#include "app/form/control_ids.h"
#include "app/window1_proc.h"
#include "server/run_keeping.h"

namespace {

// Notification codes in the high word of a WM_COMMAND's wParam.
constexpr unsigned kFromMenuOrClick = 0;  // a menu item, or BN_CLICKED
constexpr unsigned kFromAccelerator = 1;
constexpr unsigned kEditChanged = 0x0300;  // EN_CHANGE: an edit control's text changed

constexpr char kAboutText[] =
    "Redo-Velto Server V0.3\n\n"
    "Drives a two-axis CNC machine from a web browser. The HTTP server on port 80 answers with "
    "the page files C:\\a, C:\\c and C:\\s; a motion request such as "
    "/s?e=3&p=20&X120&Y40&Z7 moves the machine in a straight line, one byte per motor step on "
    "the serial port named in the window.\n\n"
    "Every step is shown in an \"nDebug\" box and waits until that box is closed.";

void onCommand(Program& program, std::uintptr_t wParam) {
  const unsigned id = wParam & 0xFFFF;
  const unsigned code = (wParam >> 16) & 0xFFFF;
  // Focus notifications, double clicks, the other edit notifications and label clicks carry other
  // codes or identifiers and do nothing.
  if (code == kEditChanged) {
    program.fields.edited(static_cast<int>(id));
  } else if (id == IDM_ABOUT && (code == kFromMenuOrClick || code == kFromAccelerator)) {
    showBox(program.os, program.boxes, BoxKind::About, kAboutText, kAboutCaption,
            os::kMbIconInformation);
  } else if (code != kFromMenuOrClick) {
    return;
  } else if (id == IDC_BTN_SET_COM) {
    program.buttons.pressOpenLink();
  } else if (id == IDC_BTN_STOP_COM) {
    const bool wasOpen = program.link.isOpen();
    program.buttons.pressCloseLink();
    if (wasOpen) keepRun(program.motion, program.setup, KeepAt::Now);
  }
  // btnTest (1003) has no action.
}

}  // namespace

std::intptr_t dispatchWindow1(Program& program, WindowHandle window, unsigned message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case os::kWmCreate:
      program.fields.window = window;
      program.linkButtons.window = window;
      program.buttons.window = window;
      loadMachineSetup(program.os, program.setup);  // before any request can read it
      loadKeptRun(program.os, program.setup.folder, program.setup.run);
      startServer(program.server, window);
      return 0;
    case os::kWmCommand:
      onCommand(program, wParam);
      return 0;
    case os::kWmDestroy:
      // The program ends (the window's close): the position is saved as a clean end. A move
      // that is stepping writes no further byte, since its box returns at the quit.
      keepRun(program.motion, program.setup, KeepAt::Quit);
      return 0;
    case WM_SERVER_SOCKET:
      // The low word is the event; the high word, the error, the server learns from the socket.
      onSocketEvent(program.server, static_cast<SocketHandle>(wParam),
                    static_cast<long>(static_cast<std::uintptr_t>(lParam) & 0xFFFF));
      return 0;
    case WM_CONFIRM_STEP:
      confirmStep(program.os, program.boxes, wParam, WM_SERVER_SOCKET);
      return 0;
    case WM_SERVER_HELD:
      onHeldTurn(program.server);
      return 0;
    case os::kWmTimer:
      if (wParam == kIdleTimerId) onIdleCheck(program.server);
      if (wParam == kAcceptTimerId) onAcceptCheck(program.server);
      if (wParam == kRunSaveTimerId) onRunSaveCheck(program.server);
      return 0;
    default:
      return 0;  // WM_CLOSE included: the runtime's default handling applies
  }
}

std::intptr_t window1Proc(void* program, WindowHandle window, unsigned message,
                          std::uintptr_t wParam, std::intptr_t lParam) {
  if (program == nullptr) return 0;  // WM_GETMINMAXINFO comes before WM_NCCREATE
  return dispatchWindow1(*static_cast<Program*>(program), window, message, wParam, lParam);
}
