// What the probe reads of a window of another process, written as JSON fields.
#pragma once

#include <windows.h>

#include <string>

#include "tools/probe/json_writer.h"

// Bounds every message the probe sends to a window of the program: a window that does not answer
// within this time counts as not answering.
inline constexpr UINT kSendTimeoutMs = 5000;

// The text of any window, also of a control in another process: WM_GETTEXT is marshalled across
// processes, while GetWindowTextA would only give the stored caption of a foreign window. False
// when the window did not answer: its thread is busy (Wine counts a thread that has not asked for
// a message for 5 s as hung and aborts at once), which is not the same as an empty text.
bool readWindowText(HWND window, std::string* text);
std::string windowText(HWND window);  // readWindowText's text, empty when the window did not answer
std::string className(HWND window);

void writeRect(JsonWriter& json, const char* name, const RECT& rect);  // [left, top, right, bottom]

// Handle, class, text, id, parent, owner, pid, tid, style, exstyle, enabled, visible, "rect" on
// the screen, "rel" in the parent's client area (the screen for a top-level window) and "client",
// the size of its own client area.
void writeWindow(JsonWriter& json, HWND window);

// "font": the LOGFONT of the font the window draws with, read in the window's own process (see
// probe_hook.cpp); null when it could not be read, "handle" 0 for the system font.
void writeFont(JsonWriter& json, HWND window);
