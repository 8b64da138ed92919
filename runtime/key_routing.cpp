#include "runtime/key_routing.h"

KeyAction onKeyDown(FocusHolder holder, unsigned virtualKey, bool shift) {
  if (virtualKey == keys::kTab) return shift ? KeyAction::FocusPrevious : KeyAction::FocusNext;
  switch (holder) {
    case FocusHolder::Button:
      switch (virtualKey) {
        case keys::kUp:
        case keys::kLeft:
          return KeyAction::FocusPrevious;
        case keys::kDown:
        case keys::kRight:
          return KeyAction::FocusNext;
        case keys::kReturn:
          return KeyAction::Click;
        case keys::kEscape:  // no cancel button
          return KeyAction::Swallow;
        default:
          return KeyAction::Pass;  // Space: the button clicks itself on its release
      }
    case FocusHolder::Edit:
      // No default or cancel button: Enter and Escape do nothing, in multi-line fields too.
      if (virtualKey == keys::kReturn || virtualKey == keys::kEscape) return KeyAction::Swallow;
      return KeyAction::Pass;
    case FocusHolder::Form:
      return KeyAction::Pass;
  }
  return KeyAction::Pass;
}

KeyAction onChar(FocusHolder holder, unsigned character) {
  if (holder != FocusHolder::Edit) return KeyAction::Pass;
  switch (character) {
    case keys::kTab:
    case keys::kReturn:
    case keys::kLineFeed:
    case keys::kEscape:
      return KeyAction::Swallow;
    default:
      return KeyAction::Pass;
  }
}
