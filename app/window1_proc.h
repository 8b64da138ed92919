// The window procedure of Window1: starts the control server, hands it every socket event and
// carries out the operator's commands.
#pragma once

#include <cstdint>

#include "platform/os.h"

// Window1's form procedure: every message of Window1, before the runtime's default handling; 0
// lets the default handling apply (for WM_CLOSE: destroy the window and end the loop). `program`
// is the Program given to createForm; messages before WM_NCCREATE, which have none, do nothing.
std::intptr_t window1Proc(void* program, WindowHandle window, unsigned message,
                          std::uintptr_t wParam, std::intptr_t lParam);
