// One-line calls into the waitable timer, the multimedia timer and Sleep. The choice among them is
// choosePacer's.
#include "platform/win32_pacer.h"

#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

namespace {
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which mingw-w64's headers do not define yet. Systems
// older than Windows 10 1803 refuse the flag, so the timer's creation is the probe.
constexpr DWORD kHighResolutionTimer = 0x2;

HANDLE createHighResolutionTimer() {
  return ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
}

bool timerResolutionAvailable() {
  TIMECAPS caps;
  return ::timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR &&
         caps.wPeriodMin <= kRaisedTimerResolutionMs;
}
}  // namespace

Win32Pacer::Win32Pacer()
    : timer_(createHighResolutionTimer()),
      kind_(choosePacer(timer_ != nullptr, timerResolutionAvailable())) {
  if (kind_ == PacerKind::RaisedTimerResolution) ::timeBeginPeriod(kRaisedTimerResolutionMs);
}

Win32Pacer::~Win32Pacer() {
  if (kind_ == PacerKind::RaisedTimerResolution) ::timeEndPeriod(kRaisedTimerResolutionMs);
  if (timer_ != nullptr) ::CloseHandle(timer_);
}

void Win32Pacer::sleep(std::uint32_t ms) {
  if (kind_ == PacerKind::HighResolutionTimer) {
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * ms;  // negative: relative to now, in 100 ns units
    // A timer that could not be set would never signal: Sleep rather than wait for good.
    if (::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      ::WaitForSingleObject(timer_, INFINITE);
      return;
    }
  }
  ::Sleep(ms);
}
