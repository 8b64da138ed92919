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

// The entry of Window1 named `name`, by its index; fails the test when there is none.
std::size_t indexOf(const char* name) {
  for (std::size_t i = 0; i < window1Form.count; ++i) {
    if (std::string(window1Form.entries[i].name) == name) return i;
  }
  ADD_FAILURE() << "no entry " << name;
  return 0;
}

// An entry's rectangle in Window1's coordinates: its own, moved by those of its containers.
struct Rect {
  int left, top, width, height;
};
Rect placed(std::size_t index, const std::vector<int>& parents) {
  const FormEntry& e = window1Form.entries[index];
  Rect r{e.left, e.top, e.width, e.height};
  for (int p = parents[index]; p > 0; p = parents[p]) {
    r.left += window1Form.entries[p].left;
    r.top += window1Form.entries[p].top;
  }
  return r;
}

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

// The children counts take in every entry, and each control lies within its container.
TEST(Window1Form, EveryControlLiesWithinItsContainer) {
  const std::vector<int> parents = parentsOf(window1Form);
  for (std::size_t i = 1; i < window1Form.count; ++i) {
    const FormEntry& e = window1Form.entries[i];
    SCOPED_TRACE(e.name);
    ASSERT_GE(parents[i], 0);
    const FormEntry& container = window1Form.entries[parents[i]];
    EXPECT_GE(e.left, 0);
    EXPECT_GE(e.top, 0);
    EXPECT_LE(e.left + e.width, container.width);
    EXPECT_LE(e.top + e.height, container.height);
  }
}

// The link starts closed: the buttons are as setLinkButtons leaves them for a closed link, and the
// port field offers COM1 within the 5 characters the program reads of it.
TEST(Window1Form, StartsWithTheLinkClosedAndCom1Offered) {
  EXPECT_EQ(window1Form.entries[indexOf("btnSetCom")].enabled, 1);
  EXPECT_EQ(window1Form.entries[indexOf("btnTest")].enabled, 0);
  EXPECT_EQ(window1Form.entries[indexOf("btnStopCom")].enabled, 0);
  const FormEntry& port = window1Form.entries[indexOf("inputCom")];
  EXPECT_STREQ(port.text, "COM1");
  EXPECT_EQ(port.maxLength, 5);
}

// The register fields are empty edit fields the operator can reach, each on the row of its
// caption ("i" the line number, then X, Y and Z), the caption to its left.
TEST(Window1Form, EachRegisterFieldSitsBesideItsCaption) {
  const std::vector<int> parents = parentsOf(window1Form);
  const struct {
    const char* field;
    const char* caption;
    const char* text;
  } kRows[] = {{"inputLinie", "Static6", "i"},
               {"Edit1", "Static1", "X"},
               {"Edit2", "Static2", "Y"},
               {"Edit3", "Static3", "Z"}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.field);
    const std::size_t field = indexOf(row.field);
    const std::size_t caption = indexOf(row.caption);
    const FormEntry& e = window1Form.entries[field];
    EXPECT_EQ(e.kind, FormKind::Edit);
    EXPECT_STREQ(e.text, "");
    EXPECT_EQ(e.enabled, 1);
    EXPECT_STREQ(window1Form.entries[caption].text, row.text);
    const Rect f = placed(field, parents);
    const Rect c = placed(caption, parents);
    const int middle = c.top + c.height / 2;
    EXPECT_GE(middle, f.top);
    EXPECT_LT(middle, f.top + f.height);
    EXPECT_LE(c.left + c.width, f.left);
  }
  EXPECT_EQ(window1Form.entries[indexOf("Edit4")].kind, FormKind::Edit);
  EXPECT_STREQ(window1Form.entries[indexOf("Static4")].text, "Sleep");
}

// What holds for every control.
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
