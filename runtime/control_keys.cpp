// The form's keyboard behaviour on its edit fields and push buttons, without a dialog manager:
// the tab walk, arrows and Enter on buttons, and the keys that never reach an edit field.
#include <windows.h>

#include <commctrl.h>

#include "runtime/application.h"
#include "runtime/key_routing.h"
#include "runtime/runtime_state.h"

namespace {
constexpr UINT_PTR kKeyboardSubclass = 1;

LRESULT CALLBACK keyboardProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR formRecord) {
  FormRecord& form = *reinterpret_cast<FormRecord*>(formRecord);
  const ControlRecord* control = form.control(w);
  if (control == nullptr) return ::DefSubclassProc(w, message, wParam, lParam);
  const FormEntry& entry = *control->entry;
  const FocusHolder holder = entry.kind == FormKind::Edit ? FocusHolder::Edit : FocusHolder::Button;

  switch (message) {
    case WM_KEYDOWN:
      switch (onKeyDown(holder, static_cast<unsigned>(wParam), ::GetKeyState(VK_SHIFT) < 0)) {
        case KeyAction::Pass:
          break;
        case KeyAction::Swallow:
          return 0;
        case KeyAction::FocusNext:
          moveFocus(form, w, false);
          return 0;
        case KeyAction::FocusPrevious:
          moveFocus(form, w, true);
          return 0;
        case KeyAction::Click:
          ::SendMessageA(::GetParent(w), WM_COMMAND, MAKEWPARAM(form::controlId(entry), BN_CLICKED),
                         reinterpret_cast<LPARAM>(w));
          return 0;
      }
      break;
    case WM_CHAR:
      if (onChar(holder, static_cast<unsigned>(wParam)) == KeyAction::Swallow) return 0;
      break;
    case WM_SETFOCUS: {
      const LRESULT result = ::DefSubclassProc(w, message, wParam, lParam);
      form.lastFocus = w;
      if (holder == FocusHolder::Edit && !entry.multiLine) ::SendMessageA(w, EM_SETSEL, 0, -1);
      return result;
    }
    case WM_ENABLE:
      // Disabling the focused control leaves the form with no focus at all and the keyboard
      // dead. The form moves the focus on once the handler that disabled it has set every
      // control's state (it may enable the next button right after).
      if (!wParam && form.lastFocus == w && ::GetFocus() == nullptr) {
        ::PostMessageA(form.window, runtimeState.refocusMessage, 0, 0);
      }
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(w, keyboardProc, kKeyboardSubclass);
      break;
  }
  return ::DefSubclassProc(w, message, wParam, lParam);
}
}  // namespace

void attachKeyboard(FormRecord& form, HWND control) {
  ::SetWindowSubclass(control, keyboardProc, kKeyboardSubclass, reinterpret_cast<DWORD_PTR>(&form));
}
