// What Window1's messages do: the dispatch behind window1Proc and the operator's commands.
#pragma once

#include <cstdint>

#include "app/program.h"
#include "platform/os.h"

// The caption of the About box (F1 and the menu item "About\tF1").
inline constexpr char kAboutCaption[] = "Redo-Velto Server pt CNC v0.3";

// window1Proc's work on `program`: 0 for every message but WM_COMMAND, whose result nothing
// relies on. Also forwards the server's idle-connection timer.
std::intptr_t dispatchWindow1(Program& program, WindowHandle window, unsigned message,
                              std::uintptr_t wParam, std::intptr_t lParam);

// Enables btnSetCom, btnTest and btnStopCom, in that order, for a connected or disconnected link.
void setLinkButtons(Os& os, WindowHandle window, bool connected);

// The program whose records window1Proc works on; set once at start-up, before Window1 exists.
void bindWindow1(Program& program);
