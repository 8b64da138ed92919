#!/usr/bin/env python3
"""Hold to run and the jog, as the machine sees them, for redo-velto-server (native) and
Project1.exe (under Wine and Xvfb), at p = 0 (no step delay):

- steps per second while held, from a raw client (it renews the hold every 100 ms, as the panel
  does) and from the panel (headless Chromium, the mouse held down on Hold to run), counted at
  the serial pty over the seconds held;
- the steps that reached the pty after the release was sent (the move then waits at its box);
- the round trip of a jog of one step from the panel: the click on X+ to the step's byte at the
  pty, the step's box closed (GET /k, as the panel's OK) as soon as the state answer names it,
  and the part of it until the box was named.

Each measurement starts the program afresh. Prints figures; asserts nothing. Runs in a network
namespace of its own (root, or user namespaces); Xvfb and the Wine prefix as bench/world.py.

Usage: bench/held_steps.py [--seconds S] [--jogs N] [--only native|wine]
"""

import argparse
import statistics
import sys
import threading
import time

import world
from lib import http
from lib.browser import Browser
from lib.native_rig import NativeRig
from lib.rig_files import BUILT_PAGES
from lib.window_client import state

STEPS = 60_000  # more than any hold here can make: the move is still going at the release


def get(path, timeout=600):
    """One request on its own connection; the answer's bytes (b"" when the server ended first)."""
    try:
        return http.get(http.line(f"GET {path} HTTP/1.1")).wait(timeout).data
    except Exception:
        return b""


def wait_box(after, timeout=30):
    """The box the state answer names once its serial is past `after`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        box = state().get("box")
        if box is not None and box["serial"] > after:
            return box
        time.sleep(0.002)
    raise RuntimeError(f"no box past {after} within {timeout} s")


def open_link():
    """">" with COM1, its result box closed; the serial of that box."""
    opening = threading.Thread(target=get, args=("/o?COM1",))
    opening.start()
    box = wait_box(0)
    get(f"/k?{box['serial']}")
    opening.join()
    if box["caption"] != "SUCCES!":
        raise RuntimeError(f"the link did not open: {box}")
    return box["serial"]


def held_rate(serial, hold, release, seconds):
    """Holds (hold() starts it), then releases; (steps/s while held, steps held, steps after the
    release)."""
    base = serial.count()
    hold()
    if not serial.wait_count(base + 1, 30):
        raise RuntimeError("no step within 30 s of the hold")
    time.sleep(seconds)
    released = time.monotonic()
    release()
    time.sleep(1.0)  # more than a lease: whatever the release let through has come
    times = serial.times()[base:]
    held = [t for t in times if t <= released]
    rate = (len(held) - 1) / (held[-1] - held[0]) if len(held) > 1 else float("nan")
    return rate, len(held), len(times) - len(held)


def raw_client(rig, seconds):
    open_link()
    get("/s?e=0&X0&Y0&Z0&")
    holding = threading.Event()

    def renew():
        while holding.is_set():
            get("/g?7", 20)
            time.sleep(0.1)

    def hold():
        holding.set()
        threading.Thread(target=renew, daemon=True).start()
        time.sleep(0.15)
        threading.Thread(target=get, daemon=True, args=(f"/s?e=1&p=0&X{STEPS}&Y0&Z0&",)).start()

    def release():
        holding.clear()
        get("/n?7", 20)

    return held_rate(rig.serial, hold, release, seconds)


def panel_ready(browser):
    """The panel on the program's pages at 1 step per mm and no step delay, the link opened and the position set
    from the panel; the last box's serial."""
    from cases.boxes_cases import NoOne
    from cases.panel_cases import Panel
    panel = Panel(None, browser, NoOne())
    browser.open("/c")
    browser.fill("#stepsPerMm", "1")
    browser.fill("#stepDelayMs", "0")  # p = 0: the program's own pace, not the default 5 ms
    browser.click("#save")
    # A Wine prefix keeps the setup from the last start: then it is 1 already.
    panel.wait_text("settings-message", "^(Saved|Nothing changed)", "saving the settings")
    browser.open("/")
    panel.wait_ready()
    last = panel.open_link()
    panel.set_position(5, 5, 0)
    return panel, last


def from_the_panel(rig, browser, seconds):
    from cases.boxes_cases import wait_panel_box
    panel, last = panel_ready(browser)
    browser.fill("#program-text", f"G91 G0 X{STEPS // 4}\n")
    browser.click("#check")
    panel.wait_text("summary", "^1 line", "the program's check")

    def hold():
        browser.click("#run")
        wait_panel_box(panel, last, "the program's first box")
        browser.press("#hold")

    return held_rate(rig.serial, hold, browser.lift, seconds)


def jog_round_trips(rig, browser, jogs):
    """(click to byte, click to box named) in ms, per jog of one step from the panel."""
    panel, last = panel_ready(browser)
    browser.check('input[name="jog-size"][value="1"]')
    trips = []
    for _ in range(jogs):
        panel.wait("!document.getElementById('jog-x-plus').disabled", "the jog buttons", 30)
        base = rig.serial.count()
        clicked = time.monotonic()
        browser.click("#jog-x-plus")
        box = wait_box(last)
        named = time.monotonic()
        get(f"/k?{box['serial']}")
        if not rig.serial.wait_count(base + 1, 10):
            raise RuntimeError("no byte after the jog's box was closed")
        trips.append((1000 * (rig.serial.times()[base] - clicked), 1000 * (named - clicked)))
        last = box["serial"]
        panel.wait_text("motion-text", "done", "the jog's end", 30)
    return trips


class Programs:
    """Starts a fresh program of one kind per measurement, with the built pages."""

    def __init__(self, kind, bench_world):
        self.kind, self.world, self.count = kind, bench_world, 0
        self.rig = None

    def start(self):
        if self.rig is not None:
            self.rig.stop()
        self.count += 1
        name = f"{self.kind}-{self.count}"
        if self.kind == "native":
            self.rig = NativeRig(self.world.rundir, self.world.rundir / name)
            self.rig.write_built_pages()
            self.rig.start()
        else:
            pages = {letter: (BUILT_PAGES / letter).read_bytes() for letter in "acs"}
            self.rig = self.world.rig(name, pages)
        return self.rig

    def stop(self):
        if self.rig is not None:
            self.rig.stop()


def measure(kind, bench_world, args):
    programs = Programs(kind, bench_world)
    try:
        rate, held, after = raw_client(programs.start(), args.seconds)
        print(f"{kind}, raw client, p=0: {rate:.0f} steps/s held ({held} steps); "
              f"{after} steps after the release", flush=True)
        for what in ("panel", "jog"):
            rig = programs.start()
            browser = Browser(rig.casedir)
            try:
                if what == "panel":
                    rate, held, after = from_the_panel(rig, browser, args.seconds)
                    print(f"{kind}, panel (Hold to run), p=0: {rate:.0f} steps/s held "
                          f"({held} steps); {after} steps after the release", flush=True)
                else:
                    trips = jog_round_trips(rig, browser, args.jogs)
                    total = [t for t, _ in trips]
                    named = [n for _, n in trips]
                    print(f"{kind}, jog of 1 step from the panel, click to byte: median "
                          f"{statistics.median(total):.1f} ms, max {max(total):.1f} ms "
                          f"({len(trips)} jogs); click to box named: median "
                          f"{statistics.median(named):.1f} ms", flush=True)
            finally:
                browser.close()
    finally:
        programs.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=3.0, help="how long each hold lasts")
    parser.add_argument("--jogs", type=int, default=10)
    parser.add_argument("--only", choices=("native", "wine"))
    args = parser.parse_args()
    how = world.enter_namespace()
    print(f"held steps and jogs, {world.machine()}, {how}", flush=True)
    kinds = [args.only] if args.only else ["native", "wine"]
    with world.World() as bench_world:
        for kind in kinds:
            measure(kind, bench_world, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
