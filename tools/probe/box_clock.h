// When the boxes of a hooked thread were created, as the probe's hook library records them in a
// named shared mapping (the "boxclock" and "boxtimes" commands): a timing benchmark reads the
// moment a box began to exist, not the moment the probe's polling saw it shown.
#pragma once

#include <windows.h>

inline constexpr char kBoxClockMappingName[] = "RvProbeBoxClock";
inline constexpr LONG kBoxClockCapacity = 8192;

struct BoxClock {
  LONG count;                           // boxes created since the mapping was made
  LONGLONG created[kBoxClockCapacity];  // QueryPerformanceCounter at each one's HCBT_CREATEWND
};
