#include "runtime/tab_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/form/window1_form.h"

namespace {

// Window1's controls in tab order, each with its tab stop and its state at start: btnTest and
// btnStopCom disabled, as with the serial link closed.
struct TabWalk {
  std::vector<const FormEntry*> order;
  std::vector<TabCandidate> candidates;

  TabWalk() {
    for (std::size_t i = 1; i < window1Form.count; ++i) order.push_back(&window1Form.entries[i]);
    std::sort(order.begin(), order.end(),
              [](const FormEntry* a, const FormEntry* b) { return a->tabIndex < b->tabIndex; });
    for (const FormEntry* e : order) {
      candidates.push_back({e->tabStop != 0, e->visible != 0, e->enabled != 0});
    }
  }
  int indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (name == order[i]->name) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no control " << name;
    return -1;
  }
  std::string from(const std::string& name, bool backwards) const {
    const int next = nextTabStop(candidates.data(), candidates.size(),
                                 name.empty() ? -1 : indexOf(name), backwards);
    return next < 0 ? "(none)" : order[next]->name;
  }
  void enable(const std::string& name, bool enabled) {
    candidates[indexOf(name)].enabled = enabled;
  }
};

struct WalkRow {
  const char* from;  // "" when no control has the focus
  bool backwards;
  const char* to;
};

TEST(TabOrder, WalksWindow1WithTheLinkClosed) {
  const WalkRow kRows[] = {
      {"inputLinie", false, "btnSetCom"},  // skips the disabled btnStopCom
      {"btnSetCom", false, "Edit4"},       // skips the disabled btnTest
      {"Edit4", false, "inputCom"},
      {"inputCom", false, "Edit3"},
      {"Edit3", false, "Edit2"},
      {"Edit2", false, "Edit1"},
      {"Edit1", false, "inputLinie"},  // wraps
      {"inputLinie", true, "Edit1"},   // wraps backwards
      {"Edit1", true, "Edit2"},
      {"Edit4", true, "btnSetCom"},
      {"btnSetCom", true, "inputLinie"},
      {"", false, "inputLinie"},  // the first tab stop takes the focus when none has it
      {"", true, "Edit1"},
      {"Static1", false, "inputLinie"},  // from a label: onwards in tab order, wrapping
  };
  TabWalk walk;
  for (const WalkRow& row : kRows) {
    EXPECT_EQ(walk.from(row.from, row.backwards), row.to)
        << "from " << row.from << (row.backwards ? " backwards" : "");
  }
}

TEST(TabOrder, WalksWindow1WithTheLinkOpen) {
  TabWalk walk;
  walk.enable("btnSetCom", false);
  walk.enable("btnTest", true);
  walk.enable("btnStopCom", true);
  EXPECT_EQ(walk.from("inputLinie", false), "btnStopCom");
  EXPECT_EQ(walk.from("btnStopCom", false), "btnTest");
  EXPECT_EQ(walk.from("btnTest", false), "Edit4");
  EXPECT_EQ(walk.from("Edit4", true), "btnTest");
}

TEST(TabOrder, SkipsHiddenAndNonStops) {
  const TabCandidate kControls[] = {
      {true, true, true},   // 0
      {true, false, true},  // 1 hidden
      {false, true, true},  // 2 not a tab stop
      {true, true, false},  // 3 disabled
      {true, true, true},   // 4
  };
  EXPECT_EQ(nextTabStop(kControls, 5, 0, false), 4);
  EXPECT_EQ(nextTabStop(kControls, 5, 4, false), 0);
  EXPECT_EQ(nextTabStop(kControls, 5, 4, true), 0);
  EXPECT_EQ(nextTabStop(kControls, 5, 0, true), 4);
}

TEST(TabOrder, OneOrNoCandidate) {
  const TabCandidate kOne[] = {{false, true, true}, {true, true, true}};
  EXPECT_EQ(nextTabStop(kOne, 2, 1, false), 1) << "the only tab stop keeps the focus";
  EXPECT_EQ(nextTabStop(kOne, 2, -1, true), 1);
  const TabCandidate kNone[] = {{false, true, true}, {true, true, false}};
  EXPECT_EQ(nextTabStop(kNone, 2, 0, false), -1);
  EXPECT_EQ(nextTabStop(kNone, 0, -1, false), -1);
}

}  // namespace
