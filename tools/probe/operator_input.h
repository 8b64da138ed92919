// Input as an operator gives it: button presses, real keys and mouse clicks, and the shared input
// state that focus and activation need.
#pragma once

#include <windows.h>

#include <string>

// Shares our input state with the thread of `window` for as long as it lives, which SetFocus and
// SetForegroundWindow need. First waits until that thread has taken in all of its input, so no
// key still in its queue is handled with our key state.
class ThreadInput {
 public:
  explicit ThreadInput(HWND window);
  ~ThreadInput();
  ThreadInput(const ThreadInput&) = delete;
  ThreadInput& operator=(const ThreadInput&) = delete;

 private:
  DWORD target_ = 0;
  bool attached_ = false;
};

// Clicks a button (BM_CLICK, posted) without waiting for what the click starts: the command it
// sends may open a modal box, and a sent message would not return before that box closes.
void pressButton(HWND button);

// Real keyboard input to the focus of the active window: "shift+tab" presses Shift, then Tab,
// and releases both. Key names: tab, return, escape, space, f1, up, down, left, right, back,
// shift, control, alt, or one character. False for an unknown name.
bool sendChord(const std::string& chord);

// The point of a window's close box, found by asking the window what lies under each point of
// its caption row; false when it has none.
bool closeBoxPoint(HWND window, POINT* point);

// A left click with the mouse at a point of the screen.
bool clickAt(POINT point);
