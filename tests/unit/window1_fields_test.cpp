#include "app/window1_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/form/control_ids.h"
#include "app/form/window1_form.h"
#include "tests/unit/fake_os.h"

namespace {

// The name of the control of Window1 whose identifier is `id`, or nullptr.
const char* controlNamed(int id) {
  for (std::size_t i = 1; i < window1Form.count; ++i) {
    if (form::controlId(window1Form.entries[i]) == id) return window1Form.entries[i].name;
  }
  return nullptr;
}

// Each register shows, unsigned, in the field of Window1 that carries its name.
TEST(Window1Fields, EachRegisterShowsInItsOwnField) {
  const struct {
    Register shown;
    const char* control;
  } kFields[] = {
      {Register::LineNumber, "inputLinie"},
      {Register::StepDelay, "Edit4"},
      {Register::X, "Edit1"},
      {Register::Y, "Edit2"},
      {Register::Z, "Edit3"},
  };
  FakeOs os;
  Window1Fields fields(os);
  fields.window = 0x500;
  std::uint32_t value = 0xFFFFFFF0u;
  for (const auto& f : kFields) {
    SCOPED_TRACE(f.control);
    const int id = fieldFor(f.shown);
    ASSERT_NE(controlNamed(id), nullptr);
    EXPECT_STREQ(controlNamed(id), f.control);
    fields.show(f.shown, ++value);
    EXPECT_EQ(os.numbers.at(id), value);
    EXPECT_EQ(os.log.back(), "SetDlgItemInt " + std::to_string(id) + " " + std::to_string(value));
  }
}

// How many times field `id` was set since the log's entry `first`.
int settingsOf(const FakeOs& os, int id, std::size_t first) {
  const std::string prefix = "SetDlgItemInt " + std::to_string(id) + " ";
  return static_cast<int>(
      std::count_if(os.log.begin() + static_cast<long>(first), os.log.end(),
                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// A field already showing a value is not set to it again; any other value is set at once, and a
// field the operator has typed into is set again whatever it last showed.
TEST(Window1Fields, AFieldIsSetOnlyWhenItsShownValueChanges) {
  FakeOs os;
  Window1Fields fields(os);
  fields.window = 0x500;
  const int x = fieldFor(Register::X), z = fieldFor(Register::Z);
  const struct {
    const char* step;
    Register shown;
    std::uint32_t value;
    int settings;  // of that field, by this step
  } steps[] = {
      {"the first value, 0 too (a field starts empty)", Register::X, 0, 1},
      {"the same value", Register::X, 0, 0},
      {"another value", Register::X, 7, 1},
      {"back to the first", Register::X, 0, 1},
      {"another field with the same value", Register::Z, 0, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const std::size_t first = os.log.size();
    fields.show(step.shown, step.value);
    EXPECT_EQ(settingsOf(os, fieldFor(step.shown), first), step.settings);
    EXPECT_EQ(os.numbers.at(fieldFor(step.shown)), step.value);
  }
  std::size_t first = os.log.size();
  fields.edited(x);
  fields.show(Register::X, 0);
  fields.show(Register::Z, 0);
  EXPECT_EQ(settingsOf(os, x, first), 1);  // the operator's text is replaced by the register
  EXPECT_EQ(settingsOf(os, z, first), 0);  // Z was not edited
  first = os.log.size();
  fields.edited(IDC_INPUT_COM);  // no register field: nothing forgotten
  fields.show(Register::X, 0);
  EXPECT_EQ(settingsOf(os, x, first), 0);
}

}  // namespace
