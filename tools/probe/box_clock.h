// When the boxes of a hooked thread were created and destroyed, as the probe's hook library
// records them in a named shared mapping (the probe's "boxclock" and "boxtimes" commands): a
// timing measurement reads the moments a box began and ceased to exist in the program's thread,
// not the moments the probe's polling saw it.
#pragma once

#include <windows.h>

#include "tools/probe/json_writer.h"

inline constexpr char kBoxClockMappingName[] = "RvProbeBoxClock";
inline constexpr LONG kBoxClockCapacity = 8192;

struct BoxClock {
  LONG count;                             // boxes created since the mapping was made
  LONG destroyedCount;                    // boxes destroyed since then
  LONGLONG created[kBoxClockCapacity];    // QueryPerformanceCounter at each one's HCBT_CREATEWND
  LONGLONG destroyed[kBoxClockCapacity];  // the same at each HCBT_DESTROYWND, in its own order
};

// The probe's side (box_clock.cpp). Hooks the thread of `window` with the hook library's CBT
// procedure, which notes when each of its boxes is created, until the probe ends. False when the
// hook could not be set.
bool startBoxClock(HWND window);

// Writes "count" (boxes noted so far), "now_us" (the performance counter now), "created_us" (the
// creation times of box `first` on) and "destroyed_us" (the times of the destructions from the
// `first`th on), all in microseconds of the performance counter. False when the box clock has not
// been started.
bool writeBoxTimes(JsonWriter& json, LONG first);
