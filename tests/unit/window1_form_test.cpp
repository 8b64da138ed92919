#include "app/form/window1_form.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/form/control_ids.h"
#include "app/window1_proc.h"

namespace {

constexpr std::uint32_t kWsChild = 0x40000000;
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsTabStop = 0x00010000;

// Parent entry of every entry (-1 for the window), walking the description depth first as the
// runtime does; fails the test when the children counts do not add up to the entries.
std::vector<int> parentsOf(const FormDescription& form) {
  std::vector<int> parents(form.count, -2);
  std::size_t next = 1;
  // Each container's children follow it at once; a child with children of its own is followed
  // by them before its next sibling.
  struct Walk {
    const FormDescription& form;
    std::vector<int>& parents;
    std::size_t& next;
    void children(int parent) {
      for (int i = 0; i < form.entries[parent].children; ++i) {
        ASSERT_LT(next, form.count);
        const int at = static_cast<int>(next++);
        parents[at] = parent;
        children(at);
      }
    }
  } walk{form, parents, next};
  parents[0] = -1;
  walk.children(0);
  EXPECT_EQ(next, form.count) << "entries left over after the children counts";
  return parents;
}

struct ControlRow {
  const char* name;
  int id;
  const char* parent;
  FormKind kind;
  const char* text;
  int x, y, width, height;
  bool tabStop;
  bool enabled;
  std::uint32_t style;
  std::uint32_t exStyle;
  int multiLine, maxLength, autoSize, children;
};

constexpr FormKind kEdit = FormKind::Edit;
constexpr FormKind kButton = FormKind::PushButton;
constexpr FormKind kLabel = FormKind::Label;
constexpr FormKind kGroup = FormKind::GroupBox;

// Window1's controls in creation order, as the operator sees them.
const ControlRow kControls[] = {
    {"Edit1", 1008, "Window1", kEdit, "", 29, 51, 83, 23, true, true, 0x540000C4, 0x210, 1, 0, 0,
     0},
    {"Edit2", 1007, "Window1", kEdit, "", 29, 80, 83, 23, true, true, 0x540000C4, 0x210, 1, 0, 0,
     0},
    {"Edit3", 1006, "Window1", kEdit, "", 29, 110, 83, 23, true, true, 0x540000C4, 0x210, 1, 0, 0,
     0},
    {"inputCom", 1005, "Window1", kEdit, "COM1", 123, 86, 65, 23, true, true, 0x540000C4, 0x210, 1,
     5, 0, 0},
    {"Edit4", 1004, "Window1", kEdit, "", 125, 37, 61, 20, true, true, 0x54000080, 0x210, 0, 0, 0,
     0},
    {"btnTest", 1003, "Window1", kButton, "Test port", 120, 121, 74, 23, true, false, 0x5C004300,
     0x10, 0, 0, 0, 0},
    {"btnSetCom", 1002, "Window1", kButton, ">", 145, 66, 19, 18, true, true, 0x54004300, 0x10, 0,
     0, 0, 0},
    {"btnStopCom", 1001, "Window1", kButton, "!", 166, 66, 19, 18, true, false, 0x5C004300, 0x10, 0,
     0, 0, 0},
    {"inputLinie", 1000, "Window1", kEdit, "", 29, 24, 82, 22, true, true, 0x54000080, 0x210, 0, 0,
     0, 0},
    {"Static4", 1009, "Window1", kLabel, "Sleep", 127, 22, 27, 13, false, true, 0x5400010C, 0x10, 0,
     0, 1, 0},
    {"Static5", 1010, "Window1", kLabel, "Port", 123, 71, 27, 16, false, true, 0x5400010C, 0x10, 0,
     0, 0, 0},
    {"GroupCoordonate", 1012, "Window1", kGroup, "Space coordinates", 4, 3, 113, 141, false, true,
     0x56000000, 0x10, 0, 0, 0, 4},
    {"Static1", 1013, "GroupCoordonate", kLabel, "X", 8, 51, 7, 13, false, true, 0x5400010C, 0x10,
     0, 0, 1, 0},
    {"Static2", 1014, "GroupCoordonate", kLabel, "Y", 8, 82, 7, 13, false, true, 0x5400010C, 0x10,
     0, 0, 1, 0},
    {"Static3", 1015, "GroupCoordonate", kLabel, "Z", 9, 113, 7, 13, false, true, 0x5400010C, 0x10,
     0, 0, 1, 0},
    {"Static6", 1016, "GroupCoordonate", kLabel, "i", 11, 26, 2, 13, false, true, 0x5400010C, 0x10,
     0, 0, 1, 0},
    {"GRUPSETARI", 1011, "Window1", kGroup, "Settings", 119, 3, 77, 115, false, true, 0x56000000,
     0x10, 0, 0, 0, 0},
};

TEST(Window1Form, WindowEntry) {
  ASSERT_EQ(window1Form.count, 18u) << "the window and its 17 controls";
  const FormEntry& w = window1Form.entries[0];
  EXPECT_EQ(w.kind, FormKind::Window);
  EXPECT_STREQ(w.name, "Window1");
  EXPECT_STREQ(w.text, "Redo-Velto Server V0.3");
  EXPECT_EQ(w.width, 206);
  EXPECT_EQ(w.height, 204);
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.style, 0x16C80000u);
  EXPECT_EQ(w.exStyle, 0x00040101u);
  EXPECT_EQ(w.children, 13);
  EXPECT_EQ(w.startPosition, form::kCentreOnWorkArea);
  EXPECT_EQ(w.mainWindow, 1);
  EXPECT_EQ(w.menu, IDR_MENU);
  EXPECT_EQ(w.menu, 101);
  EXPECT_EQ(w.windowState, 0);
  EXPECT_EQ(w.tooltips, 0);
  EXPECT_EQ(w.visible, 1);
  EXPECT_EQ(w.enabled, 1);
  EXPECT_EQ(w.backColour, 0x8000000Fu);
  EXPECT_EQ(w.textColour, 0x80000012u);
  EXPECT_EQ(w.procedure, &window1Proc);
}

TEST(Window1Form, ControlsInCreationOrder) {
  ASSERT_EQ(window1Form.count, 1 + std::size(kControls));
  const std::vector<int> parents = parentsOf(window1Form);
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    const ControlRow& row = kControls[i];
    const FormEntry& e = window1Form.entries[i + 1];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(e.name, row.name);
    EXPECT_EQ(form::controlId(e), row.id);
    ASSERT_GE(parents[i + 1], 0);
    EXPECT_STREQ(window1Form.entries[parents[i + 1]].name, row.parent);
    EXPECT_EQ(e.kind, row.kind);
    EXPECT_STREQ(e.text, row.text);
    EXPECT_EQ(e.left, row.x);
    EXPECT_EQ(e.top, row.y);
    EXPECT_EQ(e.width, row.width);
    EXPECT_EQ(e.height, row.height);
    EXPECT_EQ(e.tabStop, row.tabStop ? 1 : 0);
    EXPECT_EQ(e.enabled, row.enabled ? 1 : 0);
    EXPECT_EQ(e.style, row.style);
    EXPECT_EQ(e.exStyle, row.exStyle);
    EXPECT_EQ(e.multiLine, row.multiLine);
    EXPECT_EQ(e.maxLength, row.maxLength);
    EXPECT_EQ(e.autoSize, row.autoSize);
    EXPECT_EQ(e.children, row.children);
  }
}

// What holds for every control whatever its row says.
TEST(Window1Form, EveryControlInvariants) {
  std::set<int> ids;
  for (std::size_t i = 1; i < window1Form.count; ++i) {
    const FormEntry& e = window1Form.entries[i];
    SCOPED_TRACE(e.name);
    ids.insert(form::controlId(e));
    EXPECT_EQ(e.coordinateUnit, 0) << "pixels";
    EXPECT_EQ(e.visible, 1);
    EXPECT_TRUE(e.style & kWsChild);
    EXPECT_TRUE(e.style & kWsVisible);
    EXPECT_FALSE(e.style & kWsTabStop) << "the tab stop field decides";
    EXPECT_EQ((e.style & kWsDisabled) != 0, e.enabled == 0);
    EXPECT_STREQ(e.fontFace, "MS Sans Serif");
    EXPECT_EQ(e.fontPoints, 8);
    EXPECT_EQ(e.bold + e.italic + e.underline + e.strikeOut, 0);
    EXPECT_EQ(e.procedure, nullptr);
    const bool edit = e.kind == FormKind::Edit;
    EXPECT_EQ(e.backColour, edit ? 0x80000005u : 0x8000000Fu);
    EXPECT_EQ(e.textColour, edit ? 0x80000008u : 0x80000012u);
    EXPECT_EQ(e.tabStop, edit || e.kind == FormKind::PushButton ? 1 : 0);
    if (e.kind == FormKind::GroupBox) {
      EXPECT_EQ(e.alignment, 1) << "centred caption";
      EXPECT_EQ(e.frame, 1);
    }
    if (e.kind == FormKind::PushButton) {
      EXPECT_EQ(e.focusRect, 1);
    }
  }
  EXPECT_EQ(ids.size(), 17u);
  EXPECT_EQ(*ids.begin(), 1000);
  EXPECT_EQ(*ids.rbegin(), 1016);
}

// The identifiers the program's code uses name the controls the form gives them.
TEST(Window1Form, SharedIdentifiersMatchTheControls) {
  const struct {
    int id;
    const char* name;
  } kNamed[] = {
      {IDC_LINE_FIELD, "inputLinie"},  {IDC_BTN_STOP_COM, "btnStopCom"},
      {IDC_BTN_SET_COM, "btnSetCom"},  {IDC_BTN_TEST, "btnTest"},
      {IDC_STEP_DELAY_FIELD, "Edit4"}, {IDC_INPUT_COM, "inputCom"},
      {IDC_Z_FIELD, "Edit3"},          {IDC_Y_FIELD, "Edit2"},
      {IDC_X_FIELD, "Edit1"},
  };
  for (const auto& named : kNamed) {
    int found = 0;
    for (std::size_t i = 1; i < window1Form.count; ++i) {
      if (form::controlId(window1Form.entries[i]) == named.id) {
        EXPECT_STREQ(window1Form.entries[i].name, named.name);
        ++found;
      }
    }
    EXPECT_EQ(found, 1) << named.name;
  }
}

}  // namespace
