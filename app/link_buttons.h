// Window1's three serial link buttons, which follow the link's state.
#pragma once

#include "motion/link_sink.h"
#include "platform/os.h"

// Enables btnSetCom, btnTest and btnStopCom, in that order, for a connected or disconnected link.
void setLinkButtons(Os& os, WindowHandle window, bool connected);

// Shows the disconnected buttons when the motion core has closed the link itself, as a press of
// "!" would have; `window` is set once Window1 exists (on its WM_CREATE).
class LinkButtons final : public LinkSink {
 public:
  explicit LinkButtons(Os& os) : os_(os) {}
  void linkClosed() override { setLinkButtons(os_, window, false); }

  WindowHandle window = 0;

 private:
  Os& os_;
};
