// The probe: an operator robot for the end-to-end tests. It runs under Wine beside Project1.exe
// and drives its windows from outside, as a person would: it finds windows and message boxes,
// reads texts, geometry, styles, fonts, focus and enabled states, sets texts, presses buttons,
// types keys, clicks and answers boxes; it can hold a file open, as another program would. The
// protocol is in protocol.h; the commands are below, each with its words. Every wait is bounded
// by a timeout in milliseconds that the harness gives.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "tools/probe/box_clock.h"
#include "tools/probe/boxes.h"
#include "tools/probe/operator_input.h"
#include "tools/probe/protocol.h"
#include "tools/probe/window_facts.h"

namespace {

constexpr DWORD kCloseMs = 5000;  // how long an answered box may take to close

class Args {
 public:
  explicit Args(const Words& words) : words_(words) {}
  const std::string& operator[](std::size_t i) const {
    return i < words_.size() ? words_[i] : empty_;
  }
  HWND window(std::size_t i) const { return toWindow((*this)[i]); }
  DWORD number(std::size_t i) const { return toNumber((*this)[i]); }

 private:
  const Words& words_;
  const std::string empty_;
};

void replyWindow(HWND window) {
  JsonWriter json;
  json.beginObject().flag("ok", true);
  writeWindow(json, window);
  reply(json.endObject());
}

// ping
void ping(const Args&) {
  replyOk();
}

// find <title> <timeout>: a shown top-level window with that title.
void find(const Args& args) {
  HWND window = waitWindow(nullptr, args[1], args.number(2));
  if (window == nullptr) return replyError("no window titled " + args[1]);
  replyWindow(window);
}

// box <caption> <timeout>: a shown message box with that caption, left open.
// answer <caption> <timeout>: the same, then OK pressed; "closed" tells whether it went.
void box(const Args& args) {
  HWND found = waitWindow("#32770", args[1], args.number(2));
  if (found == nullptr) return replyError("no box captioned " + args[1]);
  JsonWriter json;
  json.beginObject().flag("ok", true);
  writeBox(json, found);
  if (args[0] == "answer") json.flag("closed", answerBox(found, kCloseMs));
  reply(json.endObject());
}

// press <box>: OK on that box, waiting until it has closed.
void press(const Args& args) {
  HWND found = args.window(1);
  if (!IsWindow(found)) return replyError("no such box");
  if (!answerBox(found, kCloseMs)) return replyError("the box did not close");
  replyOk();
}

// boxes: every shown top-level dialog box, in z-order.
void boxes(const Args&) {
  JsonWriter json;
  json.beginObject().flag("ok", true).beginArray("boxes");
  for (HWND found : shownBoxes()) {
    json.beginObject();
    writeBox(json, found);
    json.endObject();
  }
  reply(json.endArray().endObject());
}

// info <hwnd>
void info(const Args& args) {
  if (!IsWindow(args.window(1))) return replyError("no such window");
  replyWindow(args.window(1));
}

// item <hwnd> <id>: the control GetDlgItem finds.
void item(const Args& args) {
  HWND control = GetDlgItem(args.window(1), static_cast<int>(args.number(2)));
  if (control == nullptr) return replyError("no item " + args[2]);
  replyWindow(control);
}

BOOL CALLBACK collectChild(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// children <hwnd>: every descendant, in z-order under each parent.
void children(const Args& args) {
  std::vector<HWND> found;
  EnumChildWindows(args.window(1), collectChild, reinterpret_cast<LPARAM>(&found));
  JsonWriter json;
  json.beginObject().flag("ok", true).beginArray("children");
  for (HWND child : found) {
    json.beginObject();
    writeWindow(json, child);
    json.endObject();
  }
  reply(json.endArray().endObject());
}

// font <hwnd>: the LOGFONT of the font it draws with.
void font(const Args& args) {
  JsonWriter json;
  json.beginObject().flag("ok", true);
  writeFont(json, args.window(1));
  reply(json.endObject());
}

// focus <hwnd>: the focus and the active window of that window's thread. GetGUIThreadInfo reads
// them from outside; attaching to the thread's input would share its key state with ours for a
// moment, and a key still in its queue (the Shift of a Shift+Tab) could be handled with ours.
void focus(const Args& args) {
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(args.window(1), nullptr), &thread)) {
    return replyError("GetGUIThreadInfo failed");
  }
  JsonWriter json;
  json.beginObject().flag("ok", true);
  if (thread.hwndFocus == nullptr) {
    json.key("focus").null();
  } else {
    json.key("focus").beginObject();
    writeWindow(json, thread.hwndFocus);
    json.endObject();
  }
  json.field("active", handleNumber(thread.hwndActive));
  json.field("foreground", handleNumber(GetForegroundWindow()));
  reply(json.endObject());
}

// screen: the work area, the screen's size and its pixels per inch.
void screen(const Args&) {
  RECT work = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  HDC display = GetDC(nullptr);
  const int dpi = GetDeviceCaps(display, LOGPIXELSY);
  ReleaseDC(nullptr, display);
  JsonWriter json;
  json.beginObject().flag("ok", true);
  writeRect(json, "workarea", work);
  json.field("width", std::int64_t{GetSystemMetrics(SM_CXSCREEN)})
      .field("height", std::int64_t{GetSystemMetrics(SM_CYSCREEN)})
      .field("dpi", std::int64_t{dpi});
  reply(json.endObject());
}

// settext <hwnd> <text>
void setText(const Args& args) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(args.window(1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[2].c_str()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
    return replyError("WM_SETTEXT not answered");
  }
  replyOk();
}

// click <hwnd>: BM_CLICK, not waiting for what it starts.
void click(const Args& args) {
  pressButton(args.window(1));
  replyOk();
}

// post <hwnd> <message> <wparam> <lparam>
void post(const Args& args) {
  if (!PostMessageA(args.window(1), args.number(2), args.number(3),
                    static_cast<LPARAM>(args.number(4)))) {
    return replyError("PostMessage failed");
  }
  replyOk();
}

// setfocus <hwnd>
void setFocus(const Args& args) {
  HWND window = args.window(1);
  ThreadInput input(window);
  SetFocus(window);
  if (GetFocus() != window) return replyError("focus not taken");
  replyOk();
}

// activate <hwnd>: makes it the active, foreground window, which real keys go to.
void activate(const Args& args) {
  HWND window = args.window(1);
  ThreadInput input(window);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  if (GetForegroundWindow() != window) return replyError("window not in the foreground");
  replyOk();
}

// key <chord>: real keyboard input, e.g. "tab", "shift+tab", "f1".
void key(const Args& args) {
  if (!sendChord(args[1])) return replyError("key not sent: " + args[1]);
  replyOk();
}

// closebox <hwnd>: clicks its close box with the mouse.
void closeBox(const Args& args) {
  POINT point = {};
  if (!closeBoxPoint(args.window(1), &point)) return replyError("no close box found");
  if (!clickAt(point)) return replyError("mouse input not sent");
  JsonWriter json;
  reply(json.beginObject()
            .flag("ok", true)
            .field("x", std::int64_t{point.x})
            .field("y", std::int64_t{point.y})
            .endObject());
}

// gone <hwnd> <timeout>: waits until the window no longer exists.
void gone(const Args& args) {
  if (!waitGone(args.window(1), args.number(2))) return replyError("window still open");
  replyOk();
}

struct TitleSearch {
  const std::string& title;
  std::int64_t found;
};

BOOL CALLBACK countTitled(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TitleSearch*>(context);
  char text[256] = "";
  GetWindowTextA(window, text, sizeof text);
  if (IsWindowVisible(window) && search.title == text) ++search.found;
  return TRUE;
}

// count <title>: how many shown top-level windows have that title (a second copy of the program
// has a Window1 of its own).
void count(const Args& args) {
  TitleSearch search{args[1], 0};
  EnumWindows(countTitled, reinterpret_cast<LPARAM>(&search));
  JsonWriter json;
  reply(json.beginObject().flag("ok", true).field("count", search.found).endObject());
}

// Files held open by "hold", by path.
std::map<std::string, HANDLE> heldFiles;

// hold <path> <share mode>: opens the file for reading with that share mode (0: no sharing) and
// keeps it open, as another program on the machine would, until "unhold".
void hold(const Args& args) {
  if (heldFiles.count(args[1]) != 0) return replyError("already held: " + args[1]);
  HANDLE file = CreateFileA(args[1].c_str(), GENERIC_READ, args.number(2), nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return replyError("open failed with error " + std::to_string(GetLastError()));
  }
  heldFiles[args[1]] = file;
  replyOk();
}

// unhold <path>: closes what "hold" opened.
void unhold(const Args& args) {
  auto held = heldFiles.find(args[1]);
  if (held == heldFiles.end()) return replyError("not held: " + args[1]);
  CloseHandle(held->second);
  heldFiles.erase(held);
  replyOk();
}

// boxclock <hwnd>: from now on, note when each box of that window's thread is created.
void boxClock(const Args& args) {
  if (!startBoxClock(args.window(1))) return replyError("the box clock could not hook the thread");
  replyOk();
}

// boxtimes <first>: the creation times of the boxes noted, from box <first> on (box_clock.h).
void boxTimes(const Args& args) {
  JsonWriter json;
  json.beginObject().flag("ok", true);
  if (!writeBoxTimes(json, static_cast<LONG>(args.number(1)))) {
    return replyError("no box clock: boxclock first");
  }
  reply(json.endObject());
}

struct Command {
  const char* name;
  void (*run)(const Args&);
};
constexpr Command kCommands[] = {
    {"ping", ping},         {"find", find},     {"box", box},           {"answer", box},
    {"press", press},       {"boxes", boxes},   {"info", info},         {"item", item},
    {"children", children}, {"font", font},     {"focus", focus},       {"screen", screen},
    {"settext", setText},   {"click", click},   {"post", post},         {"setfocus", setFocus},
    {"activate", activate}, {"key", key},       {"closebox", closeBox}, {"gone", gone},
    {"hold", hold},         {"unhold", unhold}, {"count", count},       {"boxclock", boxClock},
    {"boxtimes", boxTimes},
};

}  // namespace

int main() {
  char line[8192];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const Words words = splitCommand(line);
    const Args args(words);
    if (args[0] == "quit") {
      replyOk();
      break;
    }
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
      if (args[0] == candidate.name) command = &candidate;
    }
    if (command == nullptr) {
      replyError("unknown command " + args[0]);
    } else {
      command->run(args);
    }
  }
  return 0;
}
