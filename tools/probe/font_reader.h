// What the probe's hook library reports of a window's font, through a named shared mapping.
#pragma once

#include <windows.h>

// The name of the mapping that holds one FontAnswer, and of the message that asks for it.
inline constexpr char kFontMappingName[] = "RvProbeFontAnswer";
inline constexpr char kFontRequestMessage[] = "RvProbeReadFont";

struct FontAnswer {
  LONG done;      // 1 once the hook has answered
  LONG readable;  // 1 when GetObject gave the LOGFONT of the font
  DWORD handle;   // the HFONT that WM_GETFONT gave, 0 for the system font
  LOGFONTA log;
};
