#!/usr/bin/env python3
"""What an open panel's once-a-second poll costs on the wire: the control panel (page a, as built
in build/pages or in --pages DIR) open in headless Chromium against Project1.exe for a minute
with nothing else going on, counted as the bytes that crossed loopback (/proc/net/dev, in the
benchmark's own network namespace, so nothing else is counted) and the polls the browser
finished; then the two poll routes alone, one request a second from a plain client: the ready
answer ("/x", followed by the whole current page) and the state answer ("/q").

Usage: bench/poll_cost.py [--seconds S] [--pages DIR] [--keep]
  --seconds  length of each measurement (default 60)
  --pages    the page files a, c, s to serve (default build/pages), e.g. an older build of them
"""

import argparse
import socket
import sys
import time
from pathlib import Path

import world

sys.path.insert(0, str(world.ROOT / "tests" / "e2e"))
from lib.browser import Browser  # noqa: E402


def loopback_bytes():
    """Bytes received on loopback so far in this network namespace (each byte is sent once and
    received once there, so this is the traffic, headers of every frame included)."""
    with open("/proc/net/dev") as table:
        for line in table:
            name, _, counters = line.partition(":")
            if name.strip() == "lo":
                return int(counters.split()[0])
    raise RuntimeError("no loopback in /proc/net/dev")


def panel_minute(rundir, seconds):
    """(loopback bytes, polls finished, their paths) over `seconds` with the panel open."""
    (rundir / "browser").mkdir(exist_ok=True)
    browser = Browser(rundir / "browser")
    try:
        browser.open("/")
        browser.wait("document.getElementById('link-text').textContent === 'Ready'",
                     "the panel's ready light", 30)
        before_bytes = loopback_bytes()
        before = len(browser.events()["finished"])
        time.sleep(seconds)
        used = loopback_bytes() - before_bytes
        finished = browser.events()["finished"][before:]
    finally:
        browser.close()
    paths = sorted({url.split("127.0.0.1", 1)[1] for url in finished})
    return used, len(finished), paths


def poll_alone(path, seconds):
    """(loopback bytes, answer bytes per poll, polls) for one request a second to `path`,
    reading each answer to its end as the program closes the connection."""
    request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    before = loopback_bytes()
    sizes = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        with socket.create_connection(("127.0.0.1", 80), timeout=10) as connection:
            connection.sendall(request)
            size = 0
            while chunk := connection.recv(65536):
                size += len(chunk)
        sizes.append(size)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - started)))
    return loopback_bytes() - before, sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--pages", type=Path, default=world.ROOT / "build" / "pages")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    print(f"machine: {world.machine()}; {isolation}", flush=True)
    pages = {letter: (args.pages / letter).read_bytes() for letter in "acs"}
    with world.World(keep=args.keep) as w:
        rig = w.rig("poll", pages)
        # Loading the panel makes it the current page: what follows a ready answer from then on.
        used, polls, paths = panel_minute(w.rundir, args.seconds)
        print(f"The panel ({args.pages / 'a'}, {len(pages['a'])} bytes) open for "
              f"{args.seconds:.0f} s: {used:,} bytes on loopback, {polls} requests finished "
              f"({', '.join(paths) or 'none'}), {used / max(polls, 1):,.0f} bytes a request; "
              f"{used * 3600 / args.seconds / 1e6:,.1f} MB an hour")
        for path in ("/x", "/q"):
            used, sizes = poll_alone(path, args.seconds)
            print(f"GET {path} once a second for {args.seconds:.0f} s: {len(sizes)} polls, "
                  f"{used:,} bytes on loopback, answers of {min(sizes):,} to {max(sizes):,} "
                  f"bytes; {used * 3600 / args.seconds / 1e6:,.2f} MB an hour")
        rig.probe.quit()
        rig.probe = None
    return 0


if __name__ == "__main__":
    sys.exit(main())
