// Message boxes and windows coming and going, seen from outside.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tools/probe/json_writer.h"

// Waits up to timeoutMs for a shown top-level window titled `title`: any window when `kind` is
// null, else a message box (class "#32770") that is ready to be read and answered. Null when none.
HWND waitWindow(const char* kind, const std::string& title, DWORD timeoutMs);

// Waits up to timeoutMs until the window no longer exists.
bool waitGone(HWND window, DWORD timeoutMs);

// Every shown top-level dialog box, in z-order.
std::vector<HWND> shownBoxes();

// Handle, caption, text (the static 0xFFFF), owner and its title, style, and whether it shows an
// icon.
void writeBox(JsonWriter& json, HWND box);

// Presses OK on a box (BM_CLICK on IDOK) and waits until it has closed.
bool answerBox(HWND box, DWORD timeoutMs);
