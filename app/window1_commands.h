// What Window1's messages do: the dispatch behind window1Proc and the operator's commands.
#pragma once

#include <cstdint>

#include "app/link_buttons.h"
#include "app/program.h"
#include "platform/os.h"

// The caption of the About box (F1 and the menu item "About\tF1").
inline constexpr char kAboutCaption[] = "Redo-Velto Server pt CNC v0.3";

// window1Proc's work on `program`: unpacks socket events and the server's two timers into the
// server's calls, carries out the operator's commands and the program's own confirmation of a
// step box while the operator holds (WM_CONFIRM_STEP). 0 for every message.
std::intptr_t dispatchWindow1(Program& program, WindowHandle window, unsigned message,
                              std::uintptr_t wParam, std::intptr_t lParam);
