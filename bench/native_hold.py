#!/usr/bin/env python3
"""Steps per second while Hold to run is held, from a raw client, against redo-velto-server, and
the steps made after the release. Prints figures; asserts nothing. The move is left waiting at
its box after the release; the server's SIGTERM ends it.

Usage: bench/native_hold.py [STEPS] (build/redo-velto-server must be built; socat is used for the
pty pair).
"""

import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PORT = 18181


def get(path, timeout=60):
    with urllib.request.urlopen(f"http://127.0.0.1:{PORT}{path}", timeout=timeout) as answer:
        return answer.read()


def get_quietly(path, timeout=60):
    """For the move's own thread: the move is still waiting at a box when the server ends."""
    try:
        get(path, timeout)
    except OSError:
        pass


def main():
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    folder = Path(tempfile.mkdtemp(prefix="rv-bench-native-"))
    link, peer = folder / "a", folder / "b"
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={link}",
                              f"pty,raw,echo=0,link={peer}"], stderr=subprocess.DEVNULL)
    while not (link.exists() and peer.exists()):
        time.sleep(0.01)
    reader = os.open(peer, os.O_RDONLY | os.O_NOCTTY)
    arrivals = []

    def read():
        while True:
            try:
                chunk = os.read(reader, 4096)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            arrivals.extend([now] * len(chunk))

    threading.Thread(target=read, daemon=True).start()
    server = subprocess.Popen([str(ROOT / "build" / "redo-velto-server"), "--port", str(PORT),
                               "--listen", "127.0.0.1", "--setup", str(folder / "settings.txt"),
                               "--serial", f"COM1={link}"], stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.3)
        opening = threading.Thread(target=get, args=("/o?COM1",))
        opening.start()
        time.sleep(0.2)
        get("/k?1")
        opening.join()
        holding = threading.Event()
        holding.set()

        def hold(token=7):
            while holding.is_set():
                get(f"/g?{token}")
                time.sleep(0.1)

        holder = threading.Thread(target=hold)
        holder.start()
        time.sleep(0.15)
        move = threading.Thread(target=get_quietly, daemon=True, args=(f"/s?e=1&p=0&X{steps}&Y0&", 600))
        move.start()
        time.sleep(3.0)
        released_at = time.monotonic()
        holding.clear()
        get("/n?7")
        holder.join()
        time.sleep(1.0)
        held = [t for t in arrivals if t <= released_at]
        after = len(arrivals) - len(held)
        if len(held) > 1:
            rate = (len(held) - 1) / (held[-1] - held[0])
            print(f"native, raw client, p=0: {rate:.0f} steps/s held "
                  f"({len(held)} steps in {held[-1] - held[0]:.2f} s)")
        print(f"native: {after} steps reached the pty after the release was sent (a pty takes "
              "bytes at any rate; at 9600 baud the link's own limit is 960 steps/s)")
    finally:
        server.terminate()
        server.wait(10)
        socat.terminate()


if __name__ == "__main__":
    main()
