// How the win32 adapter makes a pause (Os::sleep): the kinds of pacer, and the choice among them,
// made once at start-up from what the system offers.
#pragma once

// Sleep(n) lasts until the first timer tick after n ms, and Windows' default tick is about
// 15.6 ms: a 1 ms step delay would pace the motors at 16 ms. Best first.
enum class PacerKind {
  // A high-resolution waitable timer (Windows 10 1803 and later): within a millisecond whatever
  // the window's state.
  HighResolutionTimer,
  // Sleep with the system's timer resolution raised to 1 ms for the whole run. Windows 11 may
  // deny the raised resolution to a process whose windows are minimised or covered.
  RaisedTimerResolution,
  // Sleep at whatever tick the system has.
  PlainSleep,
};

// The timer resolution asked for by RaisedTimerResolution, in ms.
constexpr unsigned kRaisedTimerResolutionMs = 1;

// The pacer to use, given whether a high-resolution timer could be created and whether the timer
// resolution can be raised to kRaisedTimerResolutionMs.
constexpr PacerKind choosePacer(bool highResTimerAvailable, bool timerResolutionAvailable) {
  if (highResTimerAvailable) return PacerKind::HighResolutionTimer;
  if (timerResolutionAvailable) return PacerKind::RaisedTimerResolution;
  return PacerKind::PlainSleep;
}

// A short name for reports: "high-resolution timer", "raised timer resolution", "plain Sleep".
constexpr const char* pacerName(PacerKind kind) {
  switch (kind) {
    case PacerKind::HighResolutionTimer:
      return "high-resolution timer";
    case PacerKind::RaisedTimerResolution:
      return "raised timer resolution";
    case PacerKind::PlainSleep:
      return "plain Sleep";
  }
  return "?";
}
