// The probe's hook library. A font handle means something only in the process that made it, so
// the probe hooks the window's thread with this library's WH_CALLWNDPROC procedure; the system
// loads the library into that process, where WM_GETFONT and GetObject give the LOGFONT. Its
// WH_CBT procedure notes when each box of the hooked thread is created and destroyed
// (box_clock.h).
#include <windows.h>

#include <cstring>

#include "tools/probe/box_clock.h"
#include "tools/probe/font_reader.h"

namespace {

void answerFont(HWND window) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kFontMappingName);
  if (mapping == nullptr) return;
  auto* answer =
      static_cast<FontAnswer*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(FontAnswer)));
  if (answer != nullptr) {
    auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    answer->handle = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(font));
    answer->readable =
        font != nullptr && GetObjectA(font, sizeof answer->log, &answer->log) == sizeof answer->log;
    answer->done = 1;
    UnmapViewOfFile(answer);
  }
  CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    probeCallWndProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call->message == RegisterWindowMessageA(kFontRequestMessage)) answerFont(call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// WH_CBT: notes the moments each dialog box ("#32770", so every message box) is created and
// destroyed in the hooked thread, in the box clock's mapping. The mapping stays open for the
// process's life.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    probeCbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND || code == HCBT_DESTROYWND) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    char name[16] = {};
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
    static BoxClock* clock = nullptr;
    if (clock == nullptr) {
      if (HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kBoxClockMappingName)) {
        clock =
            static_cast<BoxClock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(BoxClock)));
      }
    }
    if (clock != nullptr && std::strcmp(name, "#32770") == 0) {
      if (code == HCBT_CREATEWND) {
        const LONG index = InterlockedIncrement(&clock->count) - 1;
        clock->created[index % kBoxClockCapacity] = now.QuadPart;
      } else {
        const LONG index = InterlockedIncrement(&clock->destroyedCount) - 1;
        clock->destroyed[index % kBoxClockCapacity] = now.QuadPart;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
