// The description of Window1 that the visual runtime builds the window from at start-up.
#include "app/form/window1_form.h"

#include <iterator>

#include "app/form/control_ids.h"
#include "app/window1_proc.h"

namespace {
// Window styles by kind. Every control's style already holds WS_CHILD; none holds WS_TABSTOP,
// since the entry's tab stop field decides.
constexpr std::uint32_t kWindowStyle = 0x16C80000;          // visible, clip, caption, system menu
constexpr std::uint32_t kWindowExStyle = 0x00040101;        // app window, window edge, modal frame
constexpr std::uint32_t kLabelStyle = 0x5400010C;           // notify, left without word wrap
constexpr std::uint32_t kMultiLineEditStyle = 0x540000C4;   // multi-line, auto scroll both ways
constexpr std::uint32_t kSingleLineEditStyle = 0x54000080;  // auto horizontal scroll
constexpr std::uint32_t kButtonStyle = 0x54004300;          // push button, notify, centred
constexpr std::uint32_t kDisabledButtonStyle = 0x5C004300;  // the same, WS_DISABLED
constexpr std::uint32_t kGroupBoxStyle = 0x56000000;  // BS_GROUPBOX and alignment added at creation
constexpr std::uint32_t kAcceptFiles = 0x10;          // WS_EX_ACCEPTFILES: drops have no effect
constexpr std::uint32_t kEditExStyle = 0x210;         // client edge, accept files

constexpr std::int32_t kCentred = 1;

constexpr FormEntry entry(FormKind kind, const char* name, const char* text, std::int32_t left,
                          std::int32_t top, std::int32_t width, std::int32_t height,
                          std::int32_t tabIndex) {
  FormEntry e{};
  e.kind = kind;
  e.name = name;
  e.text = text;
  e.left = left;
  e.top = top;
  e.width = width;
  e.height = height;
  e.tabIndex = tabIndex;
  e.enabled = 1;
  e.visible = 1;
  e.backColour = form::kBtnFace;
  e.textColour = form::kBtnText;
  e.fontFace = "MS Sans Serif";
  e.fontPoints = 8;
  return e;
}

constexpr FormEntry window() {
  FormEntry e = entry(FormKind::Window, "Window1", "Redo-Velto Server V0.3", 0, 0, 206, 204, 0);
  e.style = kWindowStyle;
  e.exStyle = kWindowExStyle;
  e.children = 13;
  e.startPosition = form::kCentreOnWorkArea;
  e.mainWindow = 1;
  e.menu = IDR_MENU;
  e.procedure = window1Proc;
  return e;
}

enum class Lines { Single, Multi };

constexpr FormEntry edit(const char* name, const char* text, std::int32_t left, std::int32_t top,
                         std::int32_t width, std::int32_t height, std::int32_t tabIndex,
                         Lines lines, std::int32_t maxLength = 0) {
  FormEntry e = entry(FormKind::Edit, name, text, left, top, width, height, tabIndex);
  e.tabStop = 1;
  e.backColour = form::kWindowColour;
  e.textColour = form::kWindowText;
  e.multiLine = lines == Lines::Multi ? 1 : 0;
  e.maxLength = maxLength;
  e.style = lines == Lines::Multi ? kMultiLineEditStyle : kSingleLineEditStyle;
  e.exStyle = kEditExStyle;
  return e;
}

enum class Starts { Enabled, Disabled };

constexpr FormEntry button(const char* name, const char* text, std::int32_t left, std::int32_t top,
                           std::int32_t width, std::int32_t height, std::int32_t tabIndex,
                           Starts starts) {
  FormEntry e = entry(FormKind::PushButton, name, text, left, top, width, height, tabIndex);
  e.tabStop = 1;
  e.enabled = starts == Starts::Enabled ? 1 : 0;
  e.focusRect = 1;
  e.style = starts == Starts::Enabled ? kButtonStyle : kDisabledButtonStyle;
  e.exStyle = kAcceptFiles;
  return e;
}

enum class Size { Fixed, ToCaption };

constexpr FormEntry label(const char* name, const char* text, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height, std::int32_t tabIndex,
                          Size size) {
  FormEntry e = entry(FormKind::Label, name, text, left, top, width, height, tabIndex);
  e.autoSize = size == Size::ToCaption ? 1 : 0;
  e.style = kLabelStyle;
  e.exStyle = kAcceptFiles;
  return e;
}

constexpr FormEntry groupBox(const char* name, const char* text, std::int32_t left,
                             std::int32_t top, std::int32_t width, std::int32_t height,
                             std::int32_t tabIndex, std::int32_t children) {
  FormEntry e = entry(FormKind::GroupBox, name, text, left, top, width, height, tabIndex);
  e.alignment = kCentred;
  e.frame = 1;
  e.style = kGroupBoxStyle;
  e.exStyle = kAcceptFiles;
  e.children = children;
  return e;
}

// In creation order. Each row: name, text, left, top, width, height in pixels, tab index (the
// identifier is 1000 + tab index), then what its kind adds. The four labels after
// GroupCoordonate are its children and stand relative to its client area.
constexpr FormEntry kEntries[] = {
    window(),
    edit("Edit1", "", 29, 51, 83, 23, 8, Lines::Multi),
    edit("Edit2", "", 29, 80, 83, 23, 7, Lines::Multi),
    edit("Edit3", "", 29, 110, 83, 23, 6, Lines::Multi),
    edit("inputCom", "COM1", 123, 86, 65, 23, 5, Lines::Multi, 5),
    edit("Edit4", "", 125, 37, 61, 20, 4, Lines::Single),
    button("btnTest", "Test port", 120, 121, 74, 23, 3, Starts::Disabled),
    button("btnSetCom", ">", 145, 66, 19, 18, 2, Starts::Enabled),
    button("btnStopCom", "!", 166, 66, 19, 18, 1, Starts::Disabled),
    edit("inputLinie", "", 29, 24, 82, 22, 0, Lines::Single),
    label("Static4", "Sleep", 127, 22, 27, 13, 9, Size::ToCaption),
    label("Static5", "Port", 123, 71, 27, 16, 10, Size::Fixed),
    groupBox("GroupCoordonate", "Space coordinates", 4, 3, 113, 141, 12, 4),
    label("Static1", "X", 8, 51, 7, 13, 13, Size::ToCaption),
    label("Static2", "Y", 8, 82, 7, 13, 14, Size::ToCaption),
    label("Static3", "Z", 9, 113, 7, 13, 15, Size::ToCaption),
    label("Static6", "i", 11, 26, 2, 13, 16, Size::ToCaption),
    groupBox("GRUPSETARI", "Settings", 119, 3, 77, 115, 11, 0),
};
}  // namespace

const FormDescription window1Form{kEntries, std::size(kEntries)};
