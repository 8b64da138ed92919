// The Win32 front end's boxes: a real MessageBoxA, found again by its dialog to be closed.
#include <windows.h>

#include "platform/win32_os.h"

namespace {
// The window class of every dialog box, message boxes included.
constexpr char kDialogClass[] = "#32770";

// This thread's open dialog captioned `caption`; other programs' boxes of the same caption are
// passed over. Null when there is none.
HWND dialogOf(const char* caption) {
  HWND window = nullptr;
  while ((window = ::FindWindowExA(nullptr, window, kDialogClass, caption)) != nullptr) {
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) return window;
  }
  return nullptr;
}
}  // namespace

int Win32Os::showBox(const char* text, const char* caption, unsigned style, bool ofMainWindow) {
  return ::MessageBoxA(ofMainWindow ? reinterpret_cast<HWND>(mainWindow_) : nullptr, text, caption,
                       style);
}

// The command its OK button sends when clicked. BM_CLICK on the button would need the box to be
// the active window, which a click on Window1 changes.
bool Win32Os::closeBox(const char* caption) {
  const HWND dialog = dialogOf(caption);
  if (dialog == nullptr) return false;
  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
  return true;
}
