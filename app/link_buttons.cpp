/*
 * Ties three buttons to one flag, so btnSetCom is enabled exactly when the other two are disabled.
 */
#include "app/link_buttons.h"

#include "app/form/control_ids.h"

void setLinkButtons(Os& os, WindowHandle window, bool connected) {
  os.enableWindow(os.getDlgItem(window, IDC_BTN_SET_COM), !connected);
  os.enableWindow(os.getDlgItem(window, IDC_BTN_TEST), connected);
  os.enableWindow(os.getDlgItem(window, IDC_BTN_STOP_COM), connected);
}
