#!/usr/bin/env python3
"""Wineserver round trips per page request, for Project1.exe and the bare WSAAsyncSelect server:
a count, not a time, so it holds on a busy machine where the timed figures move by a third.

Under Wine every socket call, every file open and close and every wait of the message loop is a
request to the wineserver; reads of an open file and file stamps are not (they run in the
program's own process). The wineserver of a prefix of the benchmark's own runs with -d1, which
logs every request with the id of the thread that made it; the requests of the server's threads
between the start and the end of an ab run, divided by its requests, are the round trips per
request. Beside the total, the calls that make it up.

Usage: bench/round_trips.py [--requests N] [--page FILE] [--pin-wine CPU] [--keep]
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import ab_load
import page_servers
import world

CLIENTS = ab_load.CLIENTS
# "0024: init_first_thread( unix_pid=2365, unix_tid=2365, ..." and
# "0050: init_thread( unix_tid=2382, ...": a Wine thread id and the Unix thread it is.
THREAD_START = re.compile(rb"^([0-9a-f]{4,8}): init_(?:first_)?thread\( (?:unix_pid=\d+, )?"
                          rb"unix_tid=(\d+)", re.M)
# A request (a reply reads "name() = ..."; "*fd*", "*wakeup*" and the like are no requests).
REQUEST = re.compile(rb"^([0-9a-f]{4,8}): ([a-z0-9_]+)\( ", re.M)
SETTLE_S = 0.5  # after ab returns, for the last connection's close to be logged


class TracedServer:
    """The wineserver of the world's prefix, started with -d1, its log in the run directory."""

    def __init__(self, w):
        self.path = w.rundir / "wineserver-trace.log"
        self.log = open(self.path, "wb")
        # -p: it stays until ended, not only while a program runs; -f: in the foreground, so that
        # its log is this file.
        self.process = subprocess.Popen(["wineserver", "-f", "-p", "-d1"], env=w.prefix.env(),
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log)
        # The first Wine program must find this server, not start one of its own: wait until it
        # listens on its master socket (bound as "socket" in its directory for the prefix).
        deadline = time.monotonic() + 20
        while not self._listening():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"the traced wineserver did not start; see {self.path}")
            time.sleep(0.05)

    def _listening(self):
        """Whether this wineserver holds a listening Unix socket bound to its master socket."""
        held = set()
        for fd in Path(f"/proc/{self.process.pid}/fd").iterdir():
            try:
                held.add(os.readlink(fd))
            except OSError:
                continue
        for line in Path("/proc/net/unix").read_text().splitlines()[1:]:
            fields = line.split()  # Num RefCount Protocol Flags Type St Inode Path
            if len(fields) == 8 and fields[7].endswith("socket") and fields[5] == "01" and \
                    f"socket:[{fields[6]}]" in held:
                return True
        return False

    def offset(self):
        self.log.flush()
        return self.path.stat().st_size

    def slice(self, start, end):
        with open(self.path, "rb") as log:
            log.seek(start)
            return log.read(end - start)

    def threads_of(self, pid):
        """The Wine thread ids of the Unix process `pid`'s threads."""
        tasks = {task.name for task in Path(f"/proc/{pid}/task").iterdir()}
        with open(self.path, "rb") as log:
            text = log.read()
        return {m.group(1) for m in THREAD_START.finditer(text) if m.group(2).decode() in tasks}


def count_calls(text, threads):
    """{request name: count} of the requests in `text` made by `threads`."""
    calls = collections.Counter()
    for m in REQUEST.finditer(text):
        if m.group(1) in threads:
            calls[m.group(2).decode()] += 1
    return calls


class Count:
    def __init__(self, server, clients, requests, calls):
        self.server, self.clients, self.requests, self.calls = server, clients, requests, calls

    @property
    def per_request(self):
        return sum(self.calls.values()) / self.requests


def measure(page, requests, pin_cpu=None, keep=False):
    """Counts for Project1.exe and the bare server serving `page`, at each client count."""
    counts = []
    with world.World(keep=keep) as w, \
            tempfile.TemporaryDirectory(prefix="rv-bench-trips-") as t:
        scratch = Path(t)
        traced = TracedServer(w)
        bare = None
        try:
            program, _ = page_servers.start_project1(w, page)
            bare, _ = page_servers.start_bare(w, page)
            servers = [("Project1.exe", program, 80), ("bare server", bare, 8081)]
            if pin_cpu is not None:
                for _, process, _ in servers:
                    world.pin(process.pid, pin_cpu)
                world.pin(traced.process.pid, pin_cpu)
            for name, process, port in servers:
                threads = traced.threads_of(process.pid)
                ab_load.ab(port, ab_load.WARM_UP, 1, scratch / "warm.csv")
                for clients in CLIENTS:
                    time.sleep(SETTLE_S)
                    start = traced.offset()
                    output = ab_load.ab(port, requests, clients, scratch / "count.csv")
                    time.sleep(SETTLE_S)
                    calls = count_calls(traced.slice(start, traced.offset()), threads)
                    served = ab_load.Round(output, 0, scratch / "count.csv").complete
                    counts.append(Count(name, clients, served or requests, calls))
        finally:
            world.end(bare)  # the world ends Project1.exe's rig
            w.prefix.end_server()
            traced.process.wait(30)
            traced.log.close()
    return counts


def report_lines(counts, setting):
    """The figure lines: per server and client count the total, then the calls that make it up
    (those of at least 0.05 per request)."""
    lines = [f"Wineserver round trips per request ({setting}; counted in a -d1 trace of the "
             "server's threads, ab one request per connection):"]
    for c in counts:
        parts = ", ".join(f"{name} {n / c.requests:.2f}" for name, n in
                          sorted(c.calls.items(), key=lambda item: -item[1])
                          if n / c.requests >= 0.05)
        lines.append(f"  {c.server:12} at {c.clients} client(s): {c.per_request:5.2f}  ({parts})")
    ours = {c.clients: c for c in counts if c.server == "Project1.exe"}
    bare = {c.clients: c for c in counts if c.server == "bare server"}
    lines.append("round trips (" + setting + "): Project1.exe - bare server: " + ", ".join(
        f"{ours[n].per_request - bare[n].per_request:+.2f} at {n}" for n in CLIENTS) + " clients")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--requests", type=int, default=1000, help="per server and client count")
    parser.add_argument("--page", type=Path)
    parser.add_argument("--pin-wine", metavar="CPU",
                        help="bind both Wine servers and the wineserver to this one CPU")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    page = args.page.read_bytes() if args.page else world.page_response(4096)
    print(f"machine: {world.machine()}; {isolation}", flush=True)
    setting = "unpinned" if args.pin_wine is None else f"bound to CPU {args.pin_wine}"
    setting += f", {len(page)}-byte page"
    for line in report_lines(measure(page, args.requests, args.pin_wine, args.keep), setting):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
