#include "platform/pacer.h"

#include <gtest/gtest.h>

namespace {

TEST(ChoosePacer, TakesTheMostPreciseMeansTheSystemOffers) {
  struct Case {
    bool highResTimer;
    bool timerResolution;
    PacerKind kind;
  } cases[] = {
      // Windows 10 1803 and later: the timer, also where the resolution could be raised, since
      // Windows 11 denies that to a minimised or covered window.
      {true, true, PacerKind::HighResolutionTimer},
      {true, false, PacerKind::HighResolutionTimer},
      {false, true, PacerKind::RaisedTimerResolution},
      {false, false, PacerKind::PlainSleep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choosePacer(c.highResTimer, c.timerResolution), c.kind)
        << c.highResTimer << c.timerResolution;
  }
}

}  // namespace
