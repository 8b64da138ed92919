#!/usr/bin/env python3
"""Step pacing as the machine sees it: for every step of a move, the time from its byte at the
serial port (read at the pty, with timestamps) to the next step's trace box (the probe's report),
at step delays p = 1, 5, 20 and 150 ms, against the same at p = 0.

The difference to p = 0 takes out what a step costs besides its pause (the serial write, the next
box's creation, the probe seeing it); what is left should be p. Prints per p the median and p99
of that difference, and how far the median is from p: once to the box as the probe saw it shown,
once to the moment the box was created, as the probe's hook in Project1.exe's thread noted it
(which leaves out the time Wine takes to build and show a box, tens of ms that vary).

Usage: bench/step_pacing.py [--steps N] [--keep]   (N intervals per p, default 100)
"""

import argparse
import statistics
import sys
import time

import world
from lib import http
from lib.box_clock import BoxClock
from lib.pages import DEFAULT

DELAYS = (0, 1, 5, 20, 150)
BOX_MS = 10_000


def run_move(rig, clock, line, delay, target, steps):
    """One move of `steps` X steps to `target`, every box answered. Returns, in ms, the intervals
    from each step's byte to the next step's box: as the probe saw it shown, and as the hook saw it
    created; and how many boxes were already shown when the probe was asked for them (their shown
    time is the asking, not the showing)."""
    probe, serial = rig.probe, rig.serial
    base = serial.count()
    mark = clock.mark()
    request = http.Exchange(f"GET /s?e={line}&p={delay}&X{target}&Y0&Z0 HTTP/1.1\r\n"
                            "Host: cnc\r\n\r\n".encode("ascii"), read_timeout=600)
    shown = []
    early = 0
    for k in range(steps):
        asked = time.monotonic()
        box = probe.box("nDebug", BOX_MS)
        if box is None:
            raise RuntimeError(f"p={delay}: no trace box for step {k}")
        shown.append(probe.arrivals[-1])
        if k > 0 and shown[-1] - asked < 0.0005:
            early += 1
        probe.close_box(box["hwnd"])
    if not serial.wait_count(base + steps, 30):
        raise RuntimeError(f"p={delay}: {serial.count() - base} of {steps} step bytes came")
    request.wait(60)
    created = clock.created(mark)
    if len(created) != steps:
        raise RuntimeError(f"p={delay}: the box clock saw {len(created)} boxes for {steps} steps")
    stamps = serial.times()[base:base + steps]
    return ([1000 * (shown[k + 1] - stamps[k]) for k in range(steps - 1)],
            [1000 * (created[k + 1] - stamps[k]) for k in range(steps - 1)], early)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--steps", type=int, default=100, help="intervals per step delay")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    print(f"machine: {world.machine()}; {isolation}", flush=True)
    steps = args.steps + 1  # n steps give n - 1 intervals
    shown, created, early = {}, {}, {}
    with world.World(keep=args.keep) as w:
        rig = w.rig("pacing", DEFAULT)
        clock = BoxClock(rig.probe, rig.main)
        box = rig.open_link("COM1")
        if box["caption"] != "SUCCES!":
            raise RuntimeError(f"COM1 did not open: {box}")
        position = 0
        for line, delay in enumerate(DELAYS, start=1):
            target = steps if position == 0 else 0  # there and back, one axis
            shown[delay], created[delay], early[delay] = run_move(rig, clock, line, delay, target, steps)
            position = target
            print(f"  p={delay}: {args.steps} intervals", file=sys.stderr, flush=True)
    print(f"Step pacing: {args.steps} intervals per step delay, from a step's byte at the pty to "
          "the next step's trace box; each against the same at p = 0, which holds a step's cost "
          "besides its pause")
    for what, intervals in (("box shown (the probe's report; it polls every 2 ms)", shown),
                            ("box created (the probe's hook in Project1.exe)", created)):
        base = statistics.median(intervals[0])
        print(f"to the {what}: p = 0 median {base:.2f} ms, p99 "
              f"{world.percentile(intervals[0], 0.99):.2f} ms")
        print(f"{'p ms':>6} {'median ms':>10} {'p99 ms':>8} {'diff median':>12} {'diff p99':>9} "
              f"{'median - p':>11}")
        for delay in DELAYS[1:]:
            diff = [t - base for t in intervals[delay]]
            median = statistics.median(diff)
            print(f"{delay:6} {statistics.median(intervals[delay]):10.2f} "
                  f"{world.percentile(intervals[delay], 0.99):8.2f} {median:12.2f} "
                  f"{world.percentile(diff, 0.99):9.2f} {median - delay:+11.2f}")
    print(f"boxes already shown when the probe was asked for them: "
          + ", ".join(f"p={d}: {early[d]}" for d in DELAYS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
