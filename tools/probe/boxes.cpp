// Message boxes and windows coming and going, seen from outside.
#include "tools/probe/boxes.h"

#include "tools/probe/protocol.h"
#include "tools/probe/window_facts.h"

namespace {
constexpr DWORD kPollMs = 2;        // granularity of every wait for a window to come or go
constexpr int kBoxTextId = 0xFFFF;  // the static control that holds a message box's text
constexpr int kBoxIconId = 0x0440;  // stc1, the static control that shows its icon

// A message box is ready to be read and answered once it is shown: its caption is set while it
// is still being created, its text only afterwards.
bool boxReady(HWND box) {
  return IsWindowVisible(box) && GetDlgItem(box, IDOK) != nullptr;
}

BOOL CALLBACK collectBox(HWND window, LPARAM list) {
  if (className(window) == "#32770" && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}
}  // namespace

HWND waitWindow(const char* kind, const std::string& title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = FindWindowA(kind, title.c_str());
    if (window != nullptr && (kind == nullptr ? IsWindowVisible(window) : boxReady(window))) {
      return window;
    }
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(kPollMs);
  }
}

bool waitGone(HWND window, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

std::vector<HWND> shownBoxes() {
  std::vector<HWND> boxes;
  EnumWindows(collectBox, reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

void writeBox(JsonWriter& json, HWND box) {
  HWND owner = GetWindow(box, GW_OWNER);
  char ownerTitle[256] = {};
  if (owner != nullptr) GetWindowTextA(owner, ownerTitle, sizeof ownerTitle);
  // The icon control keeps a zero size when the box has no icon.
  HWND icon = GetDlgItem(box, kBoxIconId);
  RECT iconRect = {};
  if (icon != nullptr) GetWindowRect(icon, &iconRect);
  json.field("hwnd", handleNumber(box))
      .field("caption", windowText(box))
      .field("text", windowText(GetDlgItem(box, kBoxTextId)))
      .field("owner", handleNumber(owner))
      .field("owner_title", std::string(ownerTitle))
      .field("style", static_cast<std::int64_t>(static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE))))
      .flag("icon", icon != nullptr && IsWindowVisible(icon) && iconRect.right > iconRect.left);
}

bool answerBox(HWND box, DWORD timeoutMs) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                      &ignored);
  return waitGone(box, timeoutMs);
}
