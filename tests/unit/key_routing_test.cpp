#include "runtime/key_routing.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned kF1 = 0x70;
constexpr unsigned kLetterA = 0x41;
constexpr unsigned kDelete = 0x2E;

struct KeyRow {
  FocusHolder holder;
  unsigned virtualKey;
  bool shift;
  KeyAction action;
};

TEST(KeyRouting, KeyDown) {
  using A = KeyAction;
  using H = FocusHolder;
  const KeyRow kRows[] = {
      // Tab walks from any holder, Shift+Tab backwards.
      {H::Edit, keys::kTab, false, A::FocusNext},
      {H::Edit, keys::kTab, true, A::FocusPrevious},
      {H::Button, keys::kTab, false, A::FocusNext},
      {H::Button, keys::kTab, true, A::FocusPrevious},
      {H::Form, keys::kTab, false, A::FocusNext},
      {H::Form, keys::kTab, true, A::FocusPrevious},
      // Arrows walk only from a button.
      {H::Button, keys::kUp, false, A::FocusPrevious},
      {H::Button, keys::kLeft, false, A::FocusPrevious},
      {H::Button, keys::kDown, false, A::FocusNext},
      {H::Button, keys::kRight, false, A::FocusNext},
      {H::Edit, keys::kUp, false, A::Pass},
      {H::Edit, keys::kLeft, false, A::Pass},
      {H::Edit, keys::kDown, false, A::Pass},
      {H::Edit, keys::kRight, false, A::Pass},
      // Enter clicks a focused button and does nothing in an edit field; no default button.
      {H::Button, keys::kReturn, false, A::Click},
      {H::Edit, keys::kReturn, false, A::Swallow},
      {H::Form, keys::kReturn, false, A::Pass},
      // Escape does nothing: no cancel button.
      {H::Button, keys::kEscape, false, A::Swallow},
      {H::Edit, keys::kEscape, false, A::Swallow},
      // Space clicks a button by the button's own handling; typing goes to the field.
      {H::Button, keys::kSpace, false, A::Pass},
      {H::Edit, keys::kSpace, false, A::Pass},
      {H::Edit, kLetterA, false, A::Pass},
      {H::Edit, kDelete, false, A::Pass},
      // F1 is the accelerator's, before any control sees it.
      {H::Edit, kF1, false, A::Pass},
      {H::Button, kF1, false, A::Pass},
  };
  for (const KeyRow& row : kRows) {
    EXPECT_EQ(onKeyDown(row.holder, row.virtualKey, row.shift), row.action)
        << "holder " << static_cast<int>(row.holder) << " key 0x" << std::hex << row.virtualKey
        << (row.shift ? " shift" : "");
  }
}

TEST(KeyRouting, CharactersThatNeverReachAnEditField) {
  const struct {
    unsigned character;
    KeyAction edit;
  } kRows[] = {
      {'\t', KeyAction::Swallow}, {'\r', KeyAction::Swallow}, {'\n', KeyAction::Swallow},
      {0x1B, KeyAction::Swallow}, {'C', KeyAction::Pass},     {'1', KeyAction::Pass},
      {' ', KeyAction::Pass},     {0x08, KeyAction::Pass},  // Backspace still deletes
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(onChar(FocusHolder::Edit, row.character), row.edit) << row.character;
    EXPECT_EQ(onChar(FocusHolder::Button, row.character), KeyAction::Pass) << row.character;
  }
}

}  // namespace
