// Input as an operator gives it.
#include "tools/probe/operator_input.h"

#include <vector>

#include "tools/probe/window_facts.h"

namespace {
struct KeyName {
  const char* name;
  WORD vk;
};
constexpr KeyName kKeys[] = {
    {"tab", VK_TAB},     {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},
    {"f1", VK_F1},       {"up", VK_UP},         {"down", VK_DOWN},     {"left", VK_LEFT},
    {"right", VK_RIGHT}, {"back", VK_BACK},     {"shift", VK_SHIFT},   {"control", VK_CONTROL},
    {"alt", VK_MENU},
};

// Tries the named keys first, then a single character through the keyboard layout; 0 means
// unknown, which sendChord turns into a failure.
WORD virtualKey(const std::string& name) {
  for (const KeyName& key : kKeys) {
    if (name == key.name) return key.vk;
  }
  if (name.size() == 1) {
    const SHORT scan = VkKeyScanA(name[0]);
    // Only the key code in the low byte is kept. The shift state in the high byte is dropped, so
    // "A" presses the same key as "a" unless the chord names shift.
    if (scan != -1) return static_cast<WORD>(scan & 0xFF);
  }
  return 0;
}

INPUT keyInput(WORD vk, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}
}  // namespace

ThreadInput::ThreadInput(HWND window) {
  DWORD pid = 0;
  target_ = GetWindowThreadProcessId(window, &pid);
  // When the process cannot be opened the wait is skipped, but attaching is still tried.
  if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
    WaitForInputIdle(process, kSendTimeoutMs);
    CloseHandle(process);
  }
  attached_ = AttachThreadInput(GetCurrentThreadId(), target_, TRUE) != FALSE;
}

ThreadInput::~ThreadInput() {
  if (attached_) AttachThreadInput(GetCurrentThreadId(), target_, FALSE);
}

void pressButton(HWND button) {
  PostMessageA(button, BM_CLICK, 0, 0);
}

bool sendChord(const std::string& chord) {
  std::vector<WORD> keys;
  std::size_t start = 0;
  // With <= an empty chord or a trailing plus still yields one empty name, which virtualKey
  // rejects: "shift+" fails instead of pressing Shift alone.
  while (start <= chord.size()) {
    std::size_t plus = chord.find('+', start);
    if (plus == std::string::npos) plus = chord.size();
    const WORD vk = virtualKey(chord.substr(start, plus - start));
    // Every name is resolved before any input is sent, so a bad name leaves no key held down.
    if (vk == 0) return false;
    keys.push_back(vk);
    start = plus + 1;
  }
  std::vector<INPUT> inputs;
  for (WORD vk : keys) inputs.push_back(keyInput(vk, false));
  // Releases run in reverse, so modifiers stay down around the key: Shift down, Tab down, Tab up,
  // Shift up.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) inputs.push_back(keyInput(*it, true));
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool closeBoxPoint(HWND window, POINT* point) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  // Scans at most 40 rows, each leftwards from the right edge. If GetWindowRect fails, the zeroed
  // rectangle ends the loop at once and the result is false.
  for (LONG y = rect.top; y < rect.top + 40 && y < rect.bottom; ++y) {
    for (LONG x = rect.right - 1; x > rect.right - 80 && x >= rect.left; --x) {
      DWORD_PTR hit = 0;
      // A hit test that times out counts as a miss, and the scan goes on.
      if (SendMessageTimeoutA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG,
                              kSendTimeoutMs, &hit) &&
          hit == HTCLOSE) {
        point->x = x - 3;  // a few pixels inside the box, not on its edge
        point->y = y + 3;
        return true;
      }
    }
  }
  return false;
}

bool clickAt(POINT point) {
  if (!SetCursorPos(point.x, point.y)) return false;
  INPUT inputs[2] = {};
  // The button events carry no position and act where the cursor is, so SetCursorPos has to
  // succeed first.
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}
