#!/usr/bin/env python3
"""The panel beside a reconnecting crowd: `--clients` idle clients (200) that connect as fast as
they can and connect again whenever the program closes them, and meanwhile the panel's state
poll every 0.25 s. Prints the share of polls answered within the panel's own second (and how
the others ended: a connect that waited for the accept queue shows as one that took 1 s or
more), then runs `ab -n REQUESTS -c CLIENTS` on the same program (page requests, one per
connection) and prints whether it completed, with its rate and its longest request.

Usage: bench/crowd.py [--clients N] [--seconds S] [--requests N] [--keep]
"""

import argparse
import collections
import re
import socket
import subprocess
import sys
import threading
import time

import world


class Crowd:
    """Clients on threads of their own: each connects, sends nothing, and connects again as soon
    as the program ends its connection (the program drops the oldest idle one for a newcomer
    once its 64 slots are full)."""

    def __init__(self, count):
        self.connects = 0
        self.failed = collections.Counter()
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._run, daemon=True) for _ in range(count)]
        for thread in self._threads:
            thread.start()

    def _run(self):
        while not self._stop.is_set():
            try:
                with socket.create_connection(("127.0.0.1", 80), timeout=10) as client:
                    self.connects += 1
                    client.settimeout(0.2)
                    while not self._stop.is_set():
                        try:
                            if not client.recv(4096):
                                break
                        except socket.timeout:
                            pass
            except OSError as error:
                self.failed[error.__class__.__name__] += 1

    def stop(self):
        self._stop.set()
        for thread in self._threads:
            thread.join(15)


def poll():
    """One state poll on a new connection: (seconds to its whole answer or None, seconds to its
    connect or None)."""
    started = time.monotonic()
    connected = None
    try:
        with socket.create_connection(("127.0.0.1", 80), timeout=10) as client:
            connected = time.monotonic() - started
            client.settimeout(10)
            client.sendall(b"GET /q HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            answer = b""
            while chunk := client.recv(65536):
                answer += chunk
    except OSError:
        return None, connected
    if not answer.startswith(b"HTTP/1.1 200 OK"):
        return None, connected
    return time.monotonic() - started, connected


def crowd_figure(clients, seconds):
    crowd = Crowd(clients)
    try:
        time.sleep(3)  # the crowd fills the table and keeps coming back
        times, connects = [], []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            started = time.monotonic()
            took, connected = poll()
            times.append(took)
            connects.append(connected)
            time.sleep(max(0.0, started + 0.25 - time.monotonic()))
    finally:
        crowd.stop()
    answered = sorted(t for t in times if t is not None)
    within = sum(1 for t in answered if t <= 1.0)
    slow_connects = sum(1 for c in connects if c is None or c >= 1.0)
    print(f"crowd: {clients} reconnecting clients ({crowd.connects} connects, failed "
          f"{dict(crowd.failed)}): {within} of {len(times)} state polls answered within 1 s "
          f"({100 * within / len(times):.0f} %), {len(times) - len(answered)} not answered "
          f"within 10 s; p50 {world.percentile(answered, 0.5) * 1000:.0f} ms, max "
          f"{(answered[-1] if answered else 0) * 1000:.0f} ms; {slow_connects} connects took 1 s "
          f"or more", flush=True)


def ab_figure(requests, clients):
    command = ["ab", "-n", str(requests), "-c", str(clients), "-s", "30", "-r",
               "http://127.0.0.1/"]
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, timeout=900)
    took = time.monotonic() - started

    def number(label):
        found = re.search(rf"^{label}:\s+([\d.]+)", done.stdout, re.M)
        return float(found.group(1)) if found else 0.0

    if done.returncode != 0:  # ab stopped: its progress lines tell how far it came
        progress = re.findall(r"Completed (\d+) requests", done.stderr)
        last = done.stderr.strip().splitlines()[-1:] or ["?"]
        print(f"ab: {' '.join(command)}: did not complete: exit {done.returncode} after "
              f"{took:.1f} s, past {progress[-1] if progress else 0} of {requests} requests; "
              f"ab said: {last[0]}", flush=True)
        return
    longest = re.search(r"100%\s+(\d+)", done.stdout)
    print(f"ab: {' '.join(command)}: completed, {int(number('Complete requests'))} of {requests} "
          f"in {took:.1f} s, failed {int(number('Failed requests'))}, "
          f"{number('Requests per second'):.0f} req/s, longest "
          f"{longest.group(1) if longest else '?'} ms", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--requests", type=int, default=20000)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    print(f"machine: {world.machine()}; {isolation}", flush=True)
    with world.World(keep=args.keep) as w:
        w.rig("crowd", {letter: world.page_response(4096) for letter in "acs"})
        backlog = subprocess.run(["ss", "-ltnH", "( sport = :80 )"], capture_output=True,
                                 text=True).stdout.split()
        print(f"listen queue of port 80 (ss Send-Q): {backlog[2] if len(backlog) > 2 else '?'}",
              flush=True)
        crowd_figure(args.clients, args.seconds)
        ab_figure(args.requests, args.clients)
    return 0


if __name__ == "__main__":
    sys.exit(main())
