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
  os_.setDlgItemInt(window, fieldFor(shown), value);
}
