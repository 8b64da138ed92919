#include "app/window1_fields.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
