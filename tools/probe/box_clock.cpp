#include "tools/probe/box_clock.h"

#include "tools/probe/hook_library.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {
BoxClock* boxClock = nullptr;  // the mapping's view; it and the hook last as long as the probe

std::int64_t microseconds(LONGLONG counter) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<std::int64_t>(counter / frequency.QuadPart * 1000000 +
                                   counter % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

// The times of entries `first` to `count` of a ring of kBoxClockCapacity, as far as it still
// holds them.
void writeTimes(JsonWriter& json, const char* name, const LONGLONG* ring, LONG first, LONG count) {
  first = std::max(first, std::max<LONG>(0, count - kBoxClockCapacity));
  json.beginArray(name);
  for (LONG i = first; i < count; ++i) json.value(microseconds(ring[i % kBoxClockCapacity]));
  json.endArray();
}
}  // namespace

bool startBoxClock(HWND window) {
  if (boxClock != nullptr) return true;
  HMODULE hooks = nullptr;
  const HOOKPROC procedure = hookProcedure("probeCbtProc", &hooks);
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(BoxClock), kBoxClockMappingName);
  if (procedure == nullptr || mapping == nullptr) return false;
  auto* clock =
      static_cast<BoxClock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BoxClock)));
  if (clock == nullptr) return false;
  if (SetWindowsHookExA(WH_CBT, procedure, hooks, GetWindowThreadProcessId(window, nullptr)) ==
      nullptr) {
    return false;
  }
  // The system loads the library into the window's process when its thread next takes a
  // message; a posted null message makes that now.
  PostMessageA(window, WM_NULL, 0, 0);
  boxClock = clock;
  return true;
}

bool writeBoxTimes(JsonWriter& json, LONG first) {
  if (boxClock == nullptr) return false;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  json.field("count", std::int64_t{boxClock->count}).field("now_us", microseconds(now.QuadPart));
  writeTimes(json, "created_us", boxClock->created, first, boxClock->count);
  writeTimes(json, "destroyed_us", boxClock->destroyed, first, boxClock->destroyedCount);
  return true;
}
