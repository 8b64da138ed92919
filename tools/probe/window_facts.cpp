// What the probe reads of a window of another process.
#include "tools/probe/window_facts.h"

#include "tools/probe/font_reader.h"
#include "tools/probe/hook_library.h"
#include "tools/probe/protocol.h"

namespace {
// Goes through DWORD so that the top bit does not become a sign: a style of 0x80000000 (WS_POPUP)
// is written as 2147483648, not as a negative number.
std::int64_t styleNumber(HWND window, int which) {
  return static_cast<std::int64_t>(static_cast<DWORD>(GetWindowLongA(window, which)));
}

// Hooks the window's thread with probe_hook.dll, sends the request message and takes the answer
// from the shared mapping. False when no answer came.
bool readFont(HWND window, FontAnswer* out) {
  HMODULE hooks = nullptr;
  const HOOKPROC procedure = hookProcedure("probeCallWndProc", &hooks);
  // The mapping must exist before the request is sent, because the hook procedure opens it by name
  // and gives no answer if it is not there.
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
      // Clears "done", so that a 1 found there after the request can only come from this request.
      ZeroMemory(answer, sizeof *answer);
      DWORD_PTR ignored = 0;
      // The hook procedure runs in the window's thread before the window procedure gets the
      // message, and fills the mapping there. The message's own result means nothing; "done" alone
      // tells whether an answer came.
      SendMessageTimeoutA(window, RegisterWindowMessageA(kFontRequestMessage), 0, 0,
                          SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
      UnhookWindowsHookEx(hook);
      answered = answer->done == 1;
      // Copied out here because the view is unmapped just below.
      if (answered) *out = *answer;
    }
    if (answer != nullptr) UnmapViewOfFile(answer);
  }
  if (mapping != nullptr) CloseHandle(mapping);
  FreeLibrary(hooks);
  return answered;
}
}  // namespace

bool readWindowText(HWND window, std::string* text) {
  char buffer[4096] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    text->clear();
    return false;
  }
  // WM_GETTEXT returns the count of characters without the terminating null; the buffer holds at
  // most 4095 of them, and a longer text is cut. An empty text gives 0 and still counts as
  // answered.
  text->assign(buffer, static_cast<std::size_t>(copied));
  return true;
}

std::string windowText(HWND window) {
  std::string text;
  readWindowText(window, &text);
  return text;
}

std::string className(HWND window) {
  char name[256] = {};
  const int length = GetClassNameA(window, name, sizeof name);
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

// Adds its fields to an object the caller has already begun and will end, so a caller can put its
// own fields beside them.
void writeWindow(JsonWriter& json, HWND window) {
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(window, &pid);
  // GA_PARENT gives the desktop for a top-level window, where GetParent could give its owner; the
  // owner is written as a field of its own.
  HWND parent = GetAncestor(window, GA_PARENT);
  const bool topLevel = parent == GetDesktopWindow() || parent == nullptr;
  RECT screen = {};
  GetWindowRect(window, &screen);
  RECT rel = screen;
  // Treats the RECT as two points and moves both from the screen to the parent's client area: with
  // the client origin at (100, 200), a control at [110, 220, 185, 245] becomes [10, 20, 85, 45].
  if (!topLevel) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rel), 2);
  RECT client = {};
  GetClientRect(window, &client);
  std::string text;
  // This sends a message and may wait up to kSendTimeoutMs; "answered" keeps an empty text apart
  // from a window that did not reply.
  const bool answered = readWindowText(window, &text);
  json.field("hwnd", handleNumber(window))
      .field("class", className(window))
      .field("text", text)
      .flag("answered", answered)
      .field("id", topLevel ? 0 : std::int64_t{GetDlgCtrlID(window)})
      .field("parent", topLevel ? 0 : handleNumber(parent))
      .field("owner", handleNumber(GetWindow(window, GW_OWNER)))
      .field("pid", std::int64_t{pid})
      .field("tid", std::int64_t{tid})
      .field("style", styleNumber(window, GWL_STYLE))
      .field("exstyle", styleNumber(window, GWL_EXSTYLE))
      .flag("enabled", IsWindowEnabled(window) != FALSE)
      .flag("visible", IsWindowVisible(window) != FALSE);
  writeRect(json, "rect", screen);
  writeRect(json, "rel", rel);
  writeRect(json, "client", client);
}

// Has three outcomes: null when no answer came, only "handle" and "readable" when GetObject gave
// no LOGFONT, and otherwise the font's details too.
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
    // Written with its sign: a negative lfHeight is the character height, a positive one the cell
    // height.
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
