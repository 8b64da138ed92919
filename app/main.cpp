// Entry point of Project1.exe: prepares the process and the visual runtime, builds Window1, runs
// the one message loop until Window1 is destroyed, and ends the process with the quit code.
#include <windows.h>

#include <commctrl.h>

#include "app/form/app_identity.h"
#include "app/form/control_ids.h"
#include "app/form/window1_form.h"
#include "app/program.h"
#include "platform/win32_os.h"
#include "runtime/application.h"

namespace {
constexpr int kExitNoWindow = 1;  // Window1 could not be created: no message was ever retrieved

#ifdef RV_FAULT_TEST
// Test build only (Project1-fault.exe): an access violation writing address 0, raised from the
// message loop a second after start, so that the reporter's box and the end of the process can be
// watched. The address is read through a volatile so the compiler keeps the store as written.
constexpr UINT kFaultDelayMs = 1000;
void faultNow() {
  volatile std::uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
}
#endif

// The main routine: Window1 on `program`, then the message loop. Command-line arguments change
// nothing and Window1 is shown as its description says.
int runMain(HINSTANCE instance, Win32Os& system, Program& program) {
  const FormDescription** slot = nextFreeFormSlot();
  if (slot != nullptr) *slot = &window1Form;
  const HWND window = slot != nullptr ? createForm(*slot, nullptr, &program) : nullptr;
  if (window == nullptr) {
    cleanUpApplication();
    return kExitNoWindow;
  }
  system.setMainWindow(reinterpret_cast<WindowHandle>(window));
  application.acceleratorTable = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
#ifdef RV_FAULT_TEST
  const UINT_PTR faultTimer = ::SetTimer(nullptr, 0, kFaultDelayMs, nullptr);
#endif

  // Every message goes through accelerator translation against the main window, whichever
  // window it is for, so F1 works from any control. A message box's own loop does not translate.
  MSG message = {};
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
#ifdef RV_FAULT_TEST
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == faultTimer) {
      faultNow();
    }
#endif
    if (::TranslateAcceleratorA(application.mainWindow, application.acceleratorTable, &message) ==
        0) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }

  cleanUpApplication();
  if (application.acceleratorTable != nullptr) {
    ::DestroyAcceleratorTable(application.acceleratorTable);
    application.acceleratorTable = nullptr;
  }
  return static_cast<int>(message.wParam);
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  application.previousFilter = ::SetUnhandledExceptionFilter(reportUnhandledException);
  installTerminateReport();
  application.instance = ::GetModuleHandleA(nullptr);
  // No result of these initialisations is examined: without its classes createForm fails, and
  // the run ends with kExitNoWindow.
  ::InitCommonControls();
  static_assert(sizeof(INITCOMMONCONTROLSEX) == 8, "two 32-bit fields");
  INITCOMMONCONTROLSEX controls = {8, 0x3fff};  // every class group, list views to native font
  ::InitCommonControlsEx(&controls);
  initApplication(application.instance, APP_NAME, APP_FILE_NAME, kMainWindowForm);

  // The program's records (motion registers, serial link, Window1's fields, control server), once
  // for the process; createForm hands them to window1Proc.
  static Win32Os system;
  static Program program(system);

  const int exitCode = runMain(application.instance, system, program);
  ::SetUnhandledExceptionFilter(application.previousFilter);
  ::ExitProcess(static_cast<UINT>(exitCode));
}
