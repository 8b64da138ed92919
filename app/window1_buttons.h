// Window1's link buttons and port name field: what a click on ">" or "!" does, from the window
// or from the panel's routes, and what the window shows of the link.
#pragma once

#include "app/link_buttons.h"
#include "motion/modal_boxes.h"
#include "motion/serial_link.h"
#include "platform/os.h"
#include "server/window_controls.h"

class Window1Buttons final : public WindowControls {
 public:
  Window1Buttons(Os& os, SerialLink& link, ModalBoxes& boxes)
      : os_(os), link_(link), boxes_(boxes) {}

  WindowFacts facts() override;
  void typePortName(const char* name) override;
  void pressOpenLink() override;
  void pressCloseLink() override;

  WindowHandle window = 0;  // Window1, set on its WM_CREATE before any request can arrive

 private:
  Os& os_;
  SerialLink& link_;
  ModalBoxes& boxes_;
};
