"""When Project1.exe created and destroyed its message boxes.

The probe's hook notes both in the program's own thread (a WH_CBT hook, see
tools/probe/box_clock.h), so a step's pause can be measured without the tens of milliseconds
Wine takes to build and show a box and the probe to see it, which vary with the machine's load:
from one box's end to the next box's creation, all on the program's clock, lie only the step's
byte written and its pause.
"""

import time


class BoxClock:
    def __init__(self, probe, window):
        """Starts noting the boxes of `window`'s thread from now on."""
        self.probe = probe
        probe.check("boxclock", window)

    def _offset(self):
        """time.monotonic() minus the probe's performance counter, both in s: the pair of readings
        with the shortest round trip of a few, so the error is under half of that round trip."""
        best = None
        for _ in range(7):
            before = time.monotonic()
            answer = self.probe.check("boxtimes", 1 << 30)
            after = time.monotonic()
            if best is None or after - before < best[0]:
                best = (after - before, (before + after) / 2 - answer["now_us"] / 1e6)
        return best[1]

    def mark(self):
        """The index the next box will have, and the clocks' offset now: give both to created()
        or pauses_ms(). Take it while no box is open, so the next box created is also the next
        one destroyed."""
        return self.probe.check("boxtimes", 1 << 30)["count"], self._offset()

    def created(self, mark):
        """The creation times (monotonic s) of the boxes since `mark`. The two clocks may drift
        apart a little over a move, so the offset is taken as linear in time between the mark
        and now."""
        first, offset_before = mark
        created_us = self.probe.check("boxtimes", first)["created_us"]
        offset_after = self._offset()
        if not created_us:
            return []
        span = max(created_us[-1] - created_us[0], 1)
        return [us / 1e6 + offset_before + (offset_after - offset_before) *
                (us - created_us[0]) / span for us in created_us]

    def pauses_ms(self, mark):
        """For each box since `mark` but the last, the time from its end to the next box's
        creation (ms): in a move, the step's byte written and its pause."""
        answer = self.probe.check("boxtimes", mark[0])
        created, destroyed = answer["created_us"], answer["destroyed_us"]
        return [(created[k + 1] - destroyed[k]) / 1000
                for k in range(min(len(created) - 1, len(destroyed)))]
