// The runtime's group box class: "BUTTON" draws it and does its default handling; what its
// children tell their parent goes on to the form, whose procedure hears it as if they were its own.
#include "runtime/application.h"
#include "runtime/runtime_state.h"

LRESULT CALLBACK groupBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return ::SendMessageA(::GetParent(w), message, wParam, lParam);
    case WM_ERASEBKGND: {
      // "BUTTON" leaves a group box's inside unpainted, and the form clips its children, so the
      // box fills itself with the background its parent gives it.
      HDC dc = reinterpret_cast<HDC>(wParam);
      const LRESULT brush =
          ::SendMessageA(::GetParent(w), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(w));
      RECT client;
      ::GetClientRect(w, &client);
      ::FillRect(dc, &client,
                 brush != 0 ? reinterpret_cast<HBRUSH>(brush) : ::GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
  }
  return ::CallWindowProcA(runtimeState.buttonProc, w, message, wParam, lParam);
}
