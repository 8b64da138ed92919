"""A move stepped through its boxes, alike for both rigs: each rig finds (`box_up`) and closes
(`close_box`) a box its own way, checks that a box is a step's (`expect_step_box`: no owner for
the Wine rig, the kind "step" in the state answer for the native one) and may note when each was
seen and closed (`closing_step_box`, the native rig's CloseClock)."""

import time

from lib.expect import CaseFailure, expect_equal
from lib.moves import TRACE

TRACE_CAPTION = "nDebug"  # every step's box


class StepBoxes:
    def step_through(self, codes, link_open, before_each=None, request=None):
        """Closes one step box per step code, checking its text and, with the link open, that
        exactly that step's byte follows the box and none comes before it. `before_each(k, box,
        link_open)` may act while box k is up; it returns whether the link is open. Returns the
        serial byte count at the end."""
        base = self.serial.count()
        sent = 0
        for k, code in enumerate(codes):
            box = self.box_up(TRACE_CAPTION)
            seen = time.monotonic()
            if box is None:
                raise CaseFailure(f"step {k} of {len(codes)} ({code!r}): no step box; "
                                  f"serial so far {self.serial.data()[base:]!r}")
            expect_equal(box["text"], str(TRACE[code]), f"step box text of step {k} ({code!r})")
            self.expect_step_box(box, k)
            if request is not None and request.done():
                raise CaseFailure(f"the answer came before step {k} of the move: {request!r}")
            if before_each is not None:
                link_open = before_each(k, box, link_open)
            expect_equal(self.serial.data()[base + sent:], b"",
                         f"serial bytes before the step box of step {k} was closed")
            self.closing_step_box(seen)
            self.close_box(box)
            if link_open:
                sent += 1
                if not self.serial.wait_count(base + sent, 10):
                    raise CaseFailure(f"step {k} ({code!r}): no serial byte after its box closed; "
                                      f"serial so far {self.serial.data()[base:]!r}")
                expect_equal(self.serial.data()[base + sent - 1:base + sent], code.encode(),
                             f"serial byte of step {k}")
        return base + sent

    def closing_step_box(self, seen):
        """Called just before a step box is closed, `seen` the time.monotonic() it was found up."""
