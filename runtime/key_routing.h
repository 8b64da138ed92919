// Which keys reach which control: the form's keyboard behaviour without a dialog manager.
#pragma once

#include <cstdint>

// The controls that can hold the focus, and the form window itself when none of them does.
enum class FocusHolder { Edit, Button, Form };

enum class KeyAction {
  Pass,           // the control handles the key itself
  Swallow,        // nothing happens
  FocusNext,      // the next tab stop takes the focus
  FocusPrevious,  // the previous tab stop takes the focus
  Click,          // the button's command, as a mouse click gives it
};

// Virtual keys (VK_*) and characters the routing knows.
namespace keys {
constexpr unsigned kTab = 0x09;
constexpr unsigned kReturn = 0x0D;
constexpr unsigned kEscape = 0x1B;
constexpr unsigned kSpace = 0x20;
constexpr unsigned kLeft = 0x25;
constexpr unsigned kUp = 0x26;
constexpr unsigned kRight = 0x27;
constexpr unsigned kDown = 0x28;
constexpr unsigned kLineFeed = 0x0A;  // the character Ctrl+Enter types
}  // namespace keys

// WM_KEYDOWN of `virtualKey` while `holder` has the focus; `shift` is Shift held down.
KeyAction onKeyDown(FocusHolder holder, unsigned virtualKey, bool shift);

// WM_CHAR of `character` for `holder`: Enter, Tab and Escape never reach an edit field.
KeyAction onChar(FocusHolder holder, unsigned character);
