// The visual runtime's description of a form: plain data, no platform header, so forms are
// declared and checked natively and only runtime/ turns them into windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

// A form's message handler, called before the runtime's default handling: 0 lets the default
// handling apply; any other value is the message's result and skips it. `context` is what
// createForm was given for the form, nullptr for the messages before WM_NCCREATE.
using FormProcedure = std::intptr_t (*)(void* context, WindowHandle window, unsigned message,
                                        std::uintptr_t wParam, std::intptr_t lParam);

enum class FormKind : std::int32_t {
  Window = 3,
  Label = 4,
  Edit = 5,
  GroupBox = 6,
  PushButton = 7,
};

// One window or control. Numbers are 32-bit; texts NUL-terminated single-byte strings; a field
// that does not apply to an entry's kind holds 0. An entry with children is followed at once by
// them (depth first).
struct FormEntry {
  FormKind kind;
  const char* name;
  const char* text;                       // title, caption or initial text of an edit field
  std::int32_t left, top, width, height;  // relative to the parent's client area (screen: window)
  std::int32_t coordinateUnit;            // 0: pixels, the only unit the runtime knows
  std::int32_t tabIndex;                  // 0 to 16; the control's identifier is 1000 + tabIndex
  std::int32_t tabStop;                   // 1: Tab gives the control the focus
  std::int32_t enabled;                   // 0: starts disabled (WS_DISABLED)
  std::int32_t visible;
  std::uint32_t backColour;  // colour reference: 0x80000000 | system colour index, or RGB
  std::uint32_t textColour;
  const char* fontFace;
  std::int32_t fontPoints;
  std::int32_t bold, italic, underline, strikeOut;
  std::int32_t autoSize;       // labels: 1 sizes the label to its caption
  std::int32_t multiLine;      // edits: 0 selects all the text when the field takes the focus
  std::int32_t maxLength;      // edits: most characters the operator can type; 0 the system's limit
  std::int32_t alignment;      // group box caption: 0 left, 1 centred, 2 right
  std::int32_t frame;          // group boxes: 1 draws the frame
  std::int32_t focusRect;      // push buttons: 1 draws the focus rectangle
  std::uint32_t style;         // window style, WS_CHILD included for controls
  std::uint32_t exStyle;       // extended window style
  std::int32_t children;       // entries directly inside this one
  std::int32_t startPosition;  // window: 2 centred on the work area
  std::int32_t mainWindow;     // window: 1 the application's main window
  std::int32_t menu;           // window: menu resource shown as the menu bar, 0 none
  std::int32_t windowState;    // window: 0 shown in the normal state
  std::int32_t tooltips;       // window: 1 would give it a tooltip control
  FormProcedure procedure;     // window: the form's message handler
};

// A form: the window's entry first, then its controls in creation order.
struct FormDescription {
  const FormEntry* entries;
  std::size_t count;
};

namespace form {
constexpr std::int32_t kFirstControlId = 1000;  // a control's identifier is this + tab index
constexpr std::int32_t kCentreOnWorkArea = 2;   // startPosition
constexpr std::uint32_t kSystemColour = 0x80000000u;

// Colour references that name a system colour by its index (COLOR_*).
constexpr std::uint32_t kBtnFace = kSystemColour | 15;
constexpr std::uint32_t kBtnText = kSystemColour | 18;
constexpr std::uint32_t kWindowColour = kSystemColour | 5;
constexpr std::uint32_t kWindowText = kSystemColour | 8;

// A colour reference with the top bit set names the system colour whose index is its low byte;
// any other is an RGB value (0x00BBGGRR).
constexpr bool namesSystemColour(std::uint32_t reference) {
  return (reference & kSystemColour) != 0;
}
constexpr int systemColourIndex(std::uint32_t reference) {
  return static_cast<int>(reference & 0xFFu);
}

constexpr std::int32_t controlId(const FormEntry& entry) {
  return kFirstControlId + entry.tabIndex;
}
}  // namespace form
