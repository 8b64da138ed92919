// The window procedure of the runtime's form class: the form's own procedure first, then the
// runtime's default handling (colours, focus, the end of the main window), then DefWindowProcA.
#include <exception>

#include "runtime/application.h"
#include "runtime/key_routing.h"
#include "runtime/runtime_state.h"

namespace {
bool isControlColourMessage(UINT message) {
  return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

// Paints a control's text and background in its entry's colours; lParam is the control.
LRESULT controlColours(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  const ControlRecord* control = controlFor(reinterpret_cast<HWND>(lParam));
  if (control == nullptr) return ::DefWindowProcA(w, message, wParam, lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  ::SetTextColor(dc, colourFor(control->entry->textColour));
  ::SetBkColor(dc, colourFor(control->entry->backColour));
  return reinterpret_cast<LRESULT>(brushFor(control->entry->backColour));
}

// The focus returns to the control that had it last, or goes to the first tab stop.
void restoreFocus(const FormRecord& form) {
  HWND last = form.lastFocus;
  if (last != nullptr && form.control(last) != nullptr && ::IsWindowVisible(last) &&
      ::IsWindowEnabled(last)) {
    ::SetFocus(last);
  } else {
    moveFocus(form, nullptr, false);
  }
}

LRESULT defaultHandling(FormRecord& form, HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (isControlColourMessage(message)) return controlColours(w, message, wParam, lParam);
  if (message == runtimeState.refocusMessage && message != 0) {
    // The focused control was disabled: the next tab stop after it takes the focus, unless the
    // focus has gone elsewhere meanwhile (a message box, another window).
    if (::GetFocus() == nullptr && ::GetActiveWindow() == w) moveFocus(form, form.lastFocus, false);
    return 0;
  }
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(w, &client);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, brushFor(form.entry().backColour));
      return 1;
    }
    case WM_SETFONT:
      // DefWindowProcA keeps no font: the form answers WM_GETFONT as its controls do.
      form.font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(form.font);
    case WM_ACTIVATE:
      // Not minimised and becoming active: the focus goes back where it was.
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
        restoreFocus(form);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      restoreFocus(form);
      return 0;
    case WM_KEYDOWN: {
      // The form itself holds the focus only when no control can take it or none has yet.
      const KeyAction action =
          onKeyDown(FocusHolder::Form, static_cast<unsigned>(wParam), ::GetKeyState(VK_SHIFT) < 0);
      if (action == KeyAction::FocusNext || action == KeyAction::FocusPrevious) {
        moveFocus(form, nullptr, action == KeyAction::FocusPrevious);
        return 0;
      }
      break;
    }
    case WM_DESTROY:
      if (w == application.mainWindow) ::PostQuitMessage(0);
      break;
    case WM_NCDESTROY:
      if (w == application.mainWindow) application.mainWindow = nullptr;
      form.window = nullptr;
      form.controls.clear();
      form.tabOrder.clear();
      form.lastFocus = nullptr;
      break;
  }
  return ::DefWindowProcA(w, message, wParam, lParam);
}
}  // namespace

LRESULT CALLBACK formWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  FormRecord* form = formFor(w);
  if (form == nullptr) return ::DefWindowProcA(w, message, wParam, lParam);
  const FormProcedure procedure = form->entry().procedure;
  if (message == WM_NCCREATE) {
    if (form->entry().mainWindow) application.mainWindow = w;
    const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  if (message == WM_CREATE) {
    // The font, then every control, exist before the form's procedure hears WM_CREATE.
    ::SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(form->font), FALSE);
    if (!createControls(*form)) return -1;
  }
  if (procedure != nullptr) {
    std::intptr_t result = 0;
    // A C++ exception must not unwind through the system's frames that called this procedure:
    // it ends here, in the runtime's fault report.
    try {
      result = procedure(reinterpret_cast<void*>(::GetWindowLongPtrA(w, GWLP_USERDATA)),
                         reinterpret_cast<WindowHandle>(w), message, wParam, lParam);
    } catch (const std::exception& error) {
      reportEscapedException(error.what());
    } catch (...) {
      reportEscapedException(nullptr);
    }
    if (result != 0) return result;
  }
  return defaultHandling(*form, w, message, wParam, lParam);
}
