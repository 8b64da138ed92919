#include "app/window1_fields.h"

#include "app/form/control_ids.h"

int fieldFor(Register shown) {
  switch (shown) {
    case Register::LineNumber:
      return IDC_LINE_FIELD;
    case Register::StepDelay:
      return IDC_STEP_DELAY_FIELD;
    case Register::X:
      return IDC_X_FIELD;
    case Register::Y:
      return IDC_Y_FIELD;
    case Register::Z:
      return IDC_Z_FIELD;
  }
  return 0;
}

void Window1Fields::show(Register shown, std::uint32_t value) {
  Shown& field = shown_[static_cast<std::size_t>(shown)];
  if (field.known && field.value == value) return;
  // A single-line edit control reports its own setting as EN_CHANGE from within this call; only
  // once it has returned does the field show `value`.
  os_.setDlgItemInt(window, fieldFor(shown), value);
  field = Shown{true, value};
}

void Window1Fields::edited(int id) {
  for (Register r :
       {Register::LineNumber, Register::StepDelay, Register::X, Register::Y, Register::Z}) {
    if (fieldFor(r) == id) shown_[static_cast<std::size_t>(r)].known = false;
  }
}
