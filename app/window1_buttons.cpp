#include "app/window1_buttons.h"

#include "app/form/control_ids.h"

namespace {
// The port name buffer: at most 5 characters of inputCom and the terminating zero.
constexpr int kPortNameBuffer = 6;
}  // namespace

WindowFacts Window1Buttons::facts() {
  WindowFacts facts;
  char name[kPortNameBuffer] = {};
  os_.getDlgItemText(window, IDC_INPUT_COM, name, kPortNameBuffer);
  facts.portName = name;
  facts.openEnabled = os_.isWindowEnabled(os_.getDlgItem(window, IDC_BTN_SET_COM));
  facts.closeEnabled = os_.isWindowEnabled(os_.getDlgItem(window, IDC_BTN_STOP_COM));
  return facts;
}

void Window1Buttons::typePortName(const char* name) {
  os_.setDlgItemText(window, IDC_INPUT_COM, name);
}

void Window1Buttons::pressOpenLink() {
  char name[kPortNameBuffer] = {};
  os_.getDlgItemText(window, IDC_INPUT_COM, name, kPortNameBuffer);
  if (link_.open(name)) {
    setLinkButtons(os_, window, true);
    showBox(os_, boxes_, BoxKind::LinkResult, "SUCCES!", "SUCCES!", os::kMbOk);
  } else {
    // The link is closed now, whatever it was before; the buttons say so.
    setLinkButtons(os_, window, false);
    showBox(os_, boxes_, BoxKind::LinkResult, "Nu s-a putut conecta la port", "Nasol :(",
            os::kMbOk);
  }
}

void Window1Buttons::pressCloseLink() {
  link_.close();
  setLinkButtons(os_, window, false);
}
