// The probe: an operator robot for the end-to-end tests. It runs under Wine beside Project1.exe
// and drives its windows from outside, as a person would: it finds windows and message boxes,
// reads texts, geometry, styles, fonts, focus and enabled states, sets texts, presses buttons,
// types keys and answers boxes.
//
// Protocol: one command per line on stdin, its words separated by tabs (a text may hold \t, \n,
// \r, \\ and \xHH escapes); one answer per line on stdout, a JSON object with "ok". Window handles
// are decimal numbers. Waits are bounded by a timeout in milliseconds that the harness passes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/probe/box_clock.h"
#include "tools/probe/font_reader.h"
#include "tools/probe/json_writer.h"

namespace {

constexpr UINT kSendTimeoutMs = 5000;  // a sent message the target does not answer in 5 s fails
constexpr DWORD kPollMs = 2;           // granularity of every wait for a window to come or go

using Words = std::vector<std::string>;

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    switch (c) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x':
        if (i + 2 < text.size()) {
          out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
          i += 2;
        }
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

Words split(const std::string& line) {
  Words words;
  std::string word;
  for (char c : line) {
    if (c == '\t') {
      words.push_back(unescape(word));
      word.clear();
    } else if (c != '\r' && c != '\n') {
      word += c;
    }
  }
  words.push_back(unescape(word));
  return words;
}

HWND toWindow(const std::string& word) {
  return reinterpret_cast<HWND>(
      static_cast<std::uintptr_t>(std::strtoull(word.c_str(), nullptr, 10)));
}

std::int64_t handleNumber(const void* handle) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

DWORD toNumber(const std::string& word) {
  return static_cast<DWORD>(std::strtoul(word.c_str(), nullptr, 0));
}

// The text of any window, also of a control in another process: WM_GETTEXT is marshalled across
// processes, while GetWindowTextA would only give the stored caption of a foreign window.
std::string windowText(HWND window) {
  char text[4096] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return std::string();
  }
  return std::string(text, static_cast<std::size_t>(copied));
}

std::string className(HWND window) {
  char name[256] = {};
  int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void writeRect(JsonWriter& json, const char* name, const RECT& rect) {
  json.beginArray(name)
      .value(std::int64_t{rect.left})
      .value(std::int64_t{rect.top})
      .value(std::int64_t{rect.right})
      .value(std::int64_t{rect.bottom})
      .endArray();
}

// Reads a window's font in the window's own process (see probe_hook.cpp): hooks its thread, sends
// the request message, and takes the answer from the shared mapping. False when no answer came.
bool readFont(HWND window, FontAnswer* out) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string library(path, length);
  library = library.substr(0, library.find_last_of("\\/") + 1) + "probe_hook.dll";
  HMODULE hooks = LoadLibraryA(library.c_str());
  if (hooks == nullptr) return false;
  auto procedure = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(hooks, "probeCallWndProc")));
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(FontAnswer), kFontMappingName);
  bool answered = false;
  if (procedure != nullptr && mapping != nullptr) {
    auto* answer = static_cast<FontAnswer*>(
        MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FontAnswer)));
    HHOOK hook = answer == nullptr ? nullptr
                                   : SetWindowsHookExA(WH_CALLWNDPROC, procedure, hooks,
                                                       GetWindowThreadProcessId(window, nullptr));
    if (hook != nullptr) {
      ZeroMemory(answer, sizeof *answer);
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(window, RegisterWindowMessageA(kFontRequestMessage), 0, 0,
                          SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
      UnhookWindowsHookEx(hook);
      answered = answer->done == 1;
      if (answered) *out = *answer;
    }
    if (answer != nullptr) UnmapViewOfFile(answer);
  }
  if (mapping != nullptr) CloseHandle(mapping);
  FreeLibrary(hooks);
  return answered;
}

// The box clock (box_clock.h): the mapping and the hook that fills it, kept until the probe ends.
BoxClock* boxClock = nullptr;

// Hooks the thread of `window` with the hook library's CBT procedure, which notes when each of
// its boxes is created. False when the hook could not be set.
bool startBoxClock(HWND window) {
  if (boxClock != nullptr) return true;
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string library(path, length);
  library = library.substr(0, library.find_last_of("\\/") + 1) + "probe_hook.dll";
  HMODULE hooks = LoadLibraryA(library.c_str());
  if (hooks == nullptr) return false;
  auto procedure =
      reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hooks, "probeCbtProc")));
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(BoxClock), kBoxClockMappingName);
  if (procedure == nullptr || mapping == nullptr) return false;
  auto* clock =
      static_cast<BoxClock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BoxClock)));
  if (clock == nullptr) return false;
  if (SetWindowsHookExA(WH_CBT, procedure, hooks, GetWindowThreadProcessId(window, nullptr)) ==
      nullptr) {
    return false;
  }
  // The system loads the library into the window's process when its thread next takes a
  // message; a posted null message makes that now.
  PostMessageA(window, WM_NULL, 0, 0);
  boxClock = clock;
  return true;
}

// Microseconds of the performance counter: the clock of the box clock's stamps.
std::int64_t counterMicroseconds(LONGLONG counter) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<std::int64_t>(counter / frequency.QuadPart * 1000000 +
                                   counter % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

// The font a window draws with, as its LOGFONT; null when it could not be read, "handle" 0 for
// a window that draws with the system font.
void writeFont(JsonWriter& json, HWND window) {
  FontAnswer font = {};
  if (!readFont(window, &font)) {
    json.key("font").null();
    return;
  }
  json.key("font").beginObject().field("handle", std::int64_t{font.handle});
  json.flag("readable", font.readable != 0);
  if (font.readable) {
    const LOGFONTA& log = font.log;
    json.field("height", std::int64_t{log.lfHeight})
        .field("weight", std::int64_t{log.lfWeight})
        .flag("italic", log.lfItalic != 0)
        .flag("underline", log.lfUnderline != 0)
        .flag("strikeout", log.lfStrikeOut != 0)
        .field("charset", std::int64_t{log.lfCharSet})
        .field("face", std::string(log.lfFaceName));
  }
  json.endObject();
}

// Everything the tests read of one window. "rel" is the window's rectangle in its parent's client
// area (the screen for a top-level window); "client" is the size of its own client area.
void writeWindow(JsonWriter& json, HWND window) {
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(window, &pid);
  HWND parent = GetAncestor(window, GA_PARENT);
  bool topLevel = parent == GetDesktopWindow() || parent == nullptr;
  RECT screen = {};
  GetWindowRect(window, &screen);
  RECT rel = screen;
  if (!topLevel) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rel), 2);
  RECT client = {};
  GetClientRect(window, &client);
  json.field("hwnd", handleNumber(window))
      .field("class", className(window))
      .field("text", windowText(window))
      .field("id", topLevel ? 0 : std::int64_t{GetDlgCtrlID(window)})
      .field("parent", topLevel ? 0 : handleNumber(parent))
      .field("owner", handleNumber(GetWindow(window, GW_OWNER)))
      .field("pid", std::int64_t{pid})
      .field("tid", std::int64_t{tid})
      .field("style",
             static_cast<std::int64_t>(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE))))
      .field("exstyle",
             static_cast<std::int64_t>(static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE))))
      .flag("enabled", IsWindowEnabled(window) != FALSE)
      .flag("visible", IsWindowVisible(window) != FALSE);
  writeRect(json, "rect", screen);
  writeRect(json, "rel", rel);
  writeRect(json, "client", client);
}

void reply(const JsonWriter& json) {
  std::fputs(json.text().c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void replyOk() {
  JsonWriter json;
  reply(json.beginObject().flag("ok", true).endObject());
}

// Answers a failed command; true, so that the command loop goes on.
bool fail(const std::string& error) {
  JsonWriter json;
  reply(json.beginObject().flag("ok", false).field("error", error).endObject());
  return true;
}

void replyWindow(HWND window) {
  JsonWriter json;
  json.beginObject().flag("ok", true);
  writeWindow(json, window);
  reply(json.endObject());
}

// A message box is ready to be read and answered once it is shown: its caption is set while it is
// still being created, its text only afterwards.
bool boxReady(HWND box) {
  return IsWindowVisible(box) && GetDlgItem(box, IDOK) != nullptr;
}

// Waits up to timeoutMs for a shown top-level window of `className` (null: any) with `title`.
HWND waitWindow(const char* kind, const std::string& title, DWORD timeoutMs) {
  DWORD start = GetTickCount();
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
  DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

void writeBox(JsonWriter& json, HWND box) {
  HWND owner = GetWindow(box, GW_OWNER);
  char ownerTitle[256] = {};
  if (owner != nullptr) GetWindowTextA(owner, ownerTitle, sizeof ownerTitle);
  json.field("hwnd", handleNumber(box))
      .field("caption", windowText(box))
      .field("text", windowText(GetDlgItem(box, 0xFFFF)))
      .field("owner", handleNumber(owner))
      .field("owner_title", std::string(ownerTitle))
      .field("style",
             static_cast<std::int64_t>(static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE))));
  // A box's icon is a static control (stc1) that keeps a zero size when the box has no icon.
  HWND icon = GetDlgItem(box, 0x0440);
  RECT iconRect = {};
  if (icon != nullptr) GetWindowRect(icon, &iconRect);
  json.flag("icon", icon != nullptr && IsWindowVisible(icon) && iconRect.right > iconRect.left);
}

// Presses OK on a box and waits until it has closed.
bool answerBox(HWND box, DWORD timeoutMs) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                      &ignored);
  return waitGone(box, timeoutMs);
}

// The point of a window's close box, found by asking the window itself what lies under each point
// of its caption row; false when it has none.
bool closeBoxPoint(HWND window, POINT* point) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  for (LONG y = rect.top; y < rect.top + 40 && y < rect.bottom; ++y) {
    for (LONG x = rect.right - 1; x > rect.right - 80 && x >= rect.left; --x) {
      DWORD_PTR hit = 0;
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

// A left click with the mouse at a point of the screen.
bool clickAt(POINT point) {
  if (!SetCursorPos(point.x, point.y)) return false;
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

// Clicks a button the way a mouse would, without waiting for what the click starts: the command
// it sends may open a modal box, and a sent message would not return before that box closes.
void pressButton(HWND button) {
  PostMessageA(button, BM_CLICK, 0, 0);
}

// Shares our input state with the thread of `window` for as long as it lives, which SetFocus and
// SetForegroundWindow need. First waits until that thread has taken in all of its input, so no
// key still in its queue is handled with our key state.
struct ThreadInput {
  explicit ThreadInput(HWND window) {
    DWORD pid = 0;
    target = GetWindowThreadProcessId(window, &pid);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
      WaitForInputIdle(process, kSendTimeoutMs);
      CloseHandle(process);
    }
    attached = AttachThreadInput(GetCurrentThreadId(), target, TRUE) != FALSE;
  }
  ~ThreadInput() {
    if (attached) AttachThreadInput(GetCurrentThreadId(), target, FALSE);
  }
  DWORD target = 0;
  bool attached = false;
};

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

// A key name ("tab", "f1", "a", "5") to its virtual key; 0 when unknown.
WORD virtualKey(const std::string& name) {
  for (const KeyName& key : kKeys) {
    if (name == key.name) return key.vk;
  }
  if (name.size() == 1) {
    SHORT scan = VkKeyScanA(name[0]);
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

// Real keyboard input, as from the keyboard: "shift+tab" presses shift, then tab, and releases
// both. It goes to the focused window of the active window, which the harness activates first.
bool sendChord(const std::string& chord) {
  std::vector<WORD> keys;
  std::size_t start = 0;
  while (start <= chord.size()) {
    std::size_t plus = chord.find('+', start);
    if (plus == std::string::npos) plus = chord.size();
    WORD vk = virtualKey(chord.substr(start, plus - start));
    if (vk == 0) return false;
    keys.push_back(vk);
    start = plus + 1;
  }
  std::vector<INPUT> inputs;
  for (WORD vk : keys) inputs.push_back(keyInput(vk, false));
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) inputs.push_back(keyInput(*it, true));
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return sent == inputs.size();
}

BOOL CALLBACK collectChild(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

struct BoxSearch {
  std::vector<HWND> boxes;
};

BOOL CALLBACK collectBox(HWND window, LPARAM search) {
  if (className(window) == "#32770" && IsWindowVisible(window)) {
    reinterpret_cast<BoxSearch*>(search)->boxes.push_back(window);
  }
  return TRUE;
}

// One command; returns false on "quit".
bool run(const Words& words) {
  const std::string& command = words[0];
  auto arg = [&](std::size_t i) -> std::string { return i < words.size() ? words[i] : ""; };

  if (command == "ping") {
    replyOk();
  } else if (command == "quit") {
    replyOk();
    return false;
  } else if (command == "find") {  // find <title> <timeout>
    HWND window = waitWindow(nullptr, arg(1), toNumber(arg(2)));
    if (window == nullptr) return fail("no window titled " + arg(1));
    replyWindow(window);
  } else if (command == "box" || command == "answer") {  // box|answer <caption> <timeout>
    HWND box = waitWindow("#32770", arg(1), toNumber(arg(2)));
    if (box == nullptr) return fail("no box captioned " + arg(1));
    JsonWriter json;
    json.beginObject().flag("ok", true);
    writeBox(json, box);
    if (command == "answer") json.flag("closed", answerBox(box, 5000));
    reply(json.endObject());
  } else if (command == "press") {  // press <box hwnd>: OK on that box
    HWND box = toWindow(arg(1));
    if (!IsWindow(box)) return fail("no such box");
    if (!answerBox(box, 5000)) return fail("the box did not close");
    replyOk();
  } else if (command == "screen") {  // the work area and the screen's pixels per inch
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    JsonWriter json;
    json.beginObject().flag("ok", true);
    writeRect(json, "workarea", work);
    json.field("width", std::int64_t{GetSystemMetrics(SM_CXSCREEN)})
        .field("height", std::int64_t{GetSystemMetrics(SM_CYSCREEN)})
        .field("dpi", std::int64_t{dpi});
    reply(json.endObject());
  } else if (command == "closebox") {  // closebox <hwnd>: click its close box with the mouse
    HWND window = toWindow(arg(1));
    POINT point = {};
    if (!closeBoxPoint(window, &point)) return fail("no close box found");
    if (!clickAt(point)) return fail("mouse input not sent");
    JsonWriter json;
    reply(json.beginObject()
              .flag("ok", true)
              .field("x", std::int64_t{point.x})
              .field("y", std::int64_t{point.y})
              .endObject());
  } else if (command == "boxes") {  // every shown dialog box, top-level, in z-order
    BoxSearch search;
    EnumWindows(collectBox, reinterpret_cast<LPARAM>(&search));
    JsonWriter json;
    json.beginObject().flag("ok", true).beginArray("boxes");
    for (HWND box : search.boxes) {
      json.beginObject();
      writeBox(json, box);
      json.endObject();
    }
    reply(json.endArray().endObject());
  } else if (command == "info") {  // info <hwnd>
    HWND window = toWindow(arg(1));
    if (!IsWindow(window)) return fail("no such window");
    replyWindow(window);
  } else if (command == "item") {  // item <hwnd> <id>
    HWND item = GetDlgItem(toWindow(arg(1)), static_cast<int>(toNumber(arg(2))));
    if (item == nullptr) return fail("no item " + arg(2));
    replyWindow(item);
  } else if (command == "children") {  // children <hwnd>: all descendants, in z-order per parent
    std::vector<HWND> children;
    EnumChildWindows(toWindow(arg(1)), collectChild, reinterpret_cast<LPARAM>(&children));
    JsonWriter json;
    json.beginObject().flag("ok", true).beginArray("children");
    for (HWND child : children) {
      json.beginObject();
      writeWindow(json, child);
      json.endObject();
    }
    reply(json.endArray().endObject());
  } else if (command == "boxclock") {  // boxclock <hwnd>: note its thread's box creations
    if (!startBoxClock(toWindow(arg(1)))) return fail("the box clock could not hook the thread");
    replyOk();
  } else if (command == "boxtimes") {  // boxtimes <first>: creation times from box <first> on
    if (boxClock == nullptr) return fail("no box clock: boxclock first");
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const LONG count = boxClock->count;
    const LONG first =
        std::max(static_cast<LONG>(toNumber(arg(1))), std::max<LONG>(0, count - kBoxClockCapacity));
    JsonWriter json;
    json.beginObject().flag("ok", true).field("count", std::int64_t{count});
    json.field("now_us", counterMicroseconds(now.QuadPart)).beginArray("created_us");
    for (LONG i = first; i < count; ++i) {
      json.value(counterMicroseconds(boxClock->created[i % kBoxClockCapacity]));
    }
    reply(json.endArray().endObject());
  } else if (command == "font") {  // font <hwnd>: the LOGFONT of the font it draws with
    JsonWriter json;
    json.beginObject().flag("ok", true);
    writeFont(json, toWindow(arg(1)));
    reply(json.endObject());
  } else if (command == "settext") {  // settext <hwnd> <text>
    DWORD_PTR result = 0;
    std::string text = arg(2);
    bool sent =
        SendMessageTimeoutA(toWindow(arg(1)), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) != 0;
    if (!sent) return fail("WM_SETTEXT not answered");
    replyOk();
  } else if (command == "click") {  // click <hwnd>
    pressButton(toWindow(arg(1)));
    replyOk();
  } else if (command == "post") {  // post <hwnd> <message> <wparam> <lparam>
    bool posted = PostMessageA(toWindow(arg(1)), toNumber(arg(2)), toNumber(arg(3)),
                               static_cast<LPARAM>(toNumber(arg(4)))) != 0;
    if (!posted) return fail("PostMessage failed");
    replyOk();
  } else if (command == "focus") {  // focus <hwnd>: the focus of that window's thread
    // GetGUIThreadInfo reads it from outside. Attaching to the thread's input instead would share
    // its key state with ours for a moment, and a key still in its queue (Shift of a Shift+Tab)
    // could then be handled with our key state.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(toWindow(arg(1)), nullptr), &info)) {
      return fail("GetGUIThreadInfo failed");
    }
    JsonWriter json;
    json.beginObject().flag("ok", true);
    if (info.hwndFocus == nullptr) {
      json.key("focus").null();
    } else {
      json.key("focus").beginObject();
      writeWindow(json, info.hwndFocus);
      json.endObject();
    }
    json.field("active", handleNumber(info.hwndActive));
    json.field("foreground", handleNumber(GetForegroundWindow()));
    reply(json.endObject());
  } else if (command == "setfocus") {  // setfocus <hwnd>
    HWND window = toWindow(arg(1));
    ThreadInput input(window);
    SetFocus(window);
    if (GetFocus() != window) return fail("focus not taken");
    replyOk();
  } else if (command == "activate") {  // activate <hwnd>: make it the foreground window
    HWND window = toWindow(arg(1));
    ThreadInput input(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    if (GetForegroundWindow() != window) return fail("window not in the foreground");
    replyOk();
  } else if (command == "key") {  // key <chord>: real keyboard input, e.g. "shift+tab"
    if (!sendChord(arg(1))) return fail("key not sent: " + arg(1));
    replyOk();
  } else if (command == "gone") {  // gone <hwnd> <timeout>
    if (!waitGone(toWindow(arg(1)), toNumber(arg(2)))) return fail("window still open");
    replyOk();
  } else {
    fail("unknown command " + command);
  }
  return true;
}

}  // namespace

int main() {
  char line[8192];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (!run(split(line))) break;
  }
  return 0;
}
