#!/usr/bin/env python3
"""Steps per second while Hold to run is held, from a raw client, against redo-velto-server, and
the steps made after the release: after the server took it (the written position in the release's
own answer against the position a second later) and after the client sent it (the pty's bytes,
timed by a process of their own). Prints figures; asserts nothing. The move is left waiting at
its box after the release; the server's SIGTERM ends it.

Usage: bench/native_hold.py [STEPS] (build/redo-velto-server must be built; socat is used for the
pty pair). STEPS is the move's length, 60,000 by default: more than the 3 s hold makes, so the
move is still going at the release.
"""

import json
import shutil
import socket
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


# Reads the pty named by argv[1]; prints "COUNT MONOTONIC_SECONDS" per read.
STAMPER = """
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY)
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    print(len(chunk), time.monotonic(), flush=True)
"""


def send_release(token):
    """Sends the release on a connection of its own, as the panel does, and returns the time just
    before it connected and the answer's body: the state as it was when the release was taken."""
    request = f"GET /n?{token} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    sent_at = time.monotonic()
    with socket.create_connection(("127.0.0.1", PORT), timeout=60) as connection:
        connection.sendall(request)
        answer = b""
        while chunk := connection.recv(65536):
            answer += chunk
    return sent_at, time.monotonic(), json.loads(answer.partition(b"\r\n\r\n")[2])


def main():
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 60_000
    folder = Path(tempfile.mkdtemp(prefix="rv-bench-native-"))
    link, peer = folder / "a", folder / "b"
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={link}",
                              f"pty,raw,echo=0,link={peer}"], stderr=subprocess.DEVNULL)
    while not (link.exists() and peer.exists()):
        time.sleep(0.01)
    # The pty is read, and each byte's arrival timed, in a process of its own: a thread here
    # would take its times only once it has the interpreter's lock back from the thread sending
    # the release, up to the switch interval (5 ms, some 30 steps) late.
    stamper = subprocess.Popen([sys.executable, "-c", STAMPER, str(peer)], stdout=subprocess.PIPE)
    arrivals = []

    def collect():
        for row in stamper.stdout:
            count, at = row.split()
            arrivals.extend([float(at)] * int(count))

    collector = threading.Thread(target=collect, daemon=True)
    collector.start()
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
        holding.clear()
        holder.join()  # its last renewal keeps the lease 400 ms, its pause between them is 100 ms
        released_at, answered_at, released = send_release(7)
        time.sleep(1.0)
        final = json.loads(get("/q"))
        held = [t for t in arrivals if t <= released_at]
        after = len(arrivals) - len(held)
        if len(held) > 1:
            rate = (len(held) - 1) / (held[-1] - held[0])
            print(f"native, raw client, p=0: {rate:.0f} steps/s held "
                  f"({len(held)} steps in {held[-1] - held[0]:.2f} s)")
        print(f"native: {final['written']['x'] - released['written']['x']} steps written after "
              "the server had taken the release (its answer's written position against the "
              "position a second later)")
        last = max(arrivals) - released_at if after else 0.0
        print(f"native: {after} steps reached the pty after the release was sent, the last "
              f"{last * 1e3:.2f} ms after it; the release was answered "
              f"{(answered_at - released_at) * 1e3:.2f} ms after it was sent (its connection's "
              "accept and read, and the pty pair's relay; a pty takes bytes at any rate, at 9600 "
              "baud the link's own limit is 960 steps/s)")
    finally:
        server.terminate()
        server.wait(10)
        stamper.terminate()
        socat.terminate()
        socat.wait(10)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
