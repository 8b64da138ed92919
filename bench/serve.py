#!/usr/bin/env python3
"""Serving: page requests one per connection, as a browser makes them, with ab (no keep-alive),
at 1 and at 8 clients, against Project1.exe and, in the same run, on loopback with the same page
bytes: the bare WSAAsyncSelect server under Wine (tools/bare_server), nginx with one worker,
Python's http.server and a plain Node.js http server.

Prints first a ratio line per other server (Project1.exe's rate as a fraction of its, at 1 and 8
clients), then per server and client count: requests per second, p50 and p99 of the request time
(ms), failed and truncated answers, connections reset (the kernel's counters in the benchmark's
own network namespace), and Project1.exe's rate as a fraction of that server's.

Then, in a world of its own whose wineserver logs every call (bench/round_trips.py), the
wineserver round trips per request of Project1.exe and the bare server, set up alike: a count
that a busy machine does not move.

Usage: bench/serve.py [--requests N] [--rounds N] [--page FILE] [--only NAME...]
                      [--pin CPU | --pin-wine CPU] [--trip-requests N] [--keep]
  --requests  requests per server and client count (default 10000)
  --rounds    turns the servers take, each with requests/rounds (default 5)
  --page      the page file to serve: a whole HTTP response (default: a 4 KiB page)
  --pin       binds every server, with the wineserver, to that one CPU: under Wine every system
              call is a round trip to the wineserver, and across CPUs each one is a wake-up
  --pin-wine  binds only the two Wine servers with the wineserver to that CPU, as scripts/run.sh
              does by default; nginx, Python and Node.js run unbound
  --trip-requests  requests per server and client count of the round-trip count (default 1000;
              0 leaves it out)
"""

import argparse
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import ab_load
import round_trips
import world
from ab_load import CLIENTS, WARM_UP, Round, ab
from lib import tcp_resets  # noqa: E402  (tests/e2e/lib, on the path world sets)
from page_servers import SERVERS, body_of


class Measurement:
    """The rounds of one server at one client count."""

    def __init__(self, server, clients):
        self.server, self.clients = server, clients
        self.rounds = []
        self.requested = 0
        self.resets = 0  # connections the kernel saw reset (by the server or by ab)
        self.faults = 0  # minor page faults of the server process while its rounds ran
        self.cpu = 0.0  # CPU time of the server process, and of the wineserver for a Wine server: s

    def add(self, requests, round_):
        self.requested += requests
        self.rounds.append(round_)

    def total(self, field):
        return sum(getattr(r, field) for r in self.rounds)

    @property
    def rate(self):
        seconds = self.total("seconds")
        return self.total("complete") / seconds if seconds else float("nan")

    def percentile(self, percent):
        """The median over the rounds of that percentile of the request time: ms."""
        return statistics.median(r.percentiles.get(percent, float("nan")) for r in self.rounds)

    @property
    def faults_per_request(self):
        return self.faults / self.requested if self.requested else float("nan")

    @property
    def cpu_us_per_request(self):
        return 1e6 * self.cpu / self.requested if self.requested else float("nan")

    @property
    def failed(self):
        """Failed answers, non-2xx answers and requests that never completed."""
        return self.total("failed") + self.total("non_2xx") + self.requested - self.total("complete")

    @property
    def truncated(self):
        return self.total("missing_bytes") != 0


LATE_CLIENTS = 2
LATE_CLOSE_S = 0.005


def late_closer(stop, port, answered):
    """A client a network round trip away: it reads its whole answer and closes 5 ms later."""
    while not stop.is_set():
        with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
            connection.sendall(b"GET / HTTP/1.1\r\nHost: cnc\r\n\r\n")
            while connection.recv(65536):
                pass
            time.sleep(LATE_CLOSE_S)
        answered.append(1)


def with_late_closers(port, requests, body_size, scratch):
    """ab at one client while LATE_CLIENTS others close late: the server must not wait for them."""
    stop, answered = threading.Event(), []
    threads = [threading.Thread(target=late_closer, args=(stop, port, answered), daemon=True)
               for _ in range(LATE_CLIENTS)]
    for thread in threads:
        thread.start()
    try:
        output = ab(port, requests, 1, scratch / "late.csv")
    finally:
        stop.set()
        for thread in threads:
            thread.join(60)
    return Round(output, body_size, scratch / "late.csv"), len(answered)


def measure_rounds(servers, requests, rounds, body_size, scratch):
    """Measures every (server, port, pids) at each client count, `rounds` turns of
    requests/rounds. `pids`: the server process first, then any that work for it alone while its
    rounds run (the wineserver of a Wine server: the servers take turns)."""
    results = {(name, clients): Measurement(name, clients) for name, _, _ in servers
               for clients in CLIENTS}
    for name, port, _ in servers:
        ab(port, WARM_UP, 1, scratch / "warm.csv")
    per_round = [requests // rounds + (1 if k < requests % rounds else 0) for k in range(rounds)]
    for k, count in enumerate(per_round):
        for name, port, pids in servers:
            for clients in CLIENTS:
                csv = scratch / "round.csv"
                before = tcp_resets.counts()
                faults = world.minor_faults(pids[0])
                cpu = sum(world.cpu_seconds(pid) for pid in pids)
                output = ab(port, count, clients, csv)
                results[name, clients].faults += world.minor_faults(pids[0]) - faults
                results[name, clients].cpu += sum(world.cpu_seconds(pid) for pid in pids) - cpu
                results[name, clients].add(count, Round(output, body_size, csv))
                results[name, clients].resets += sum(tcp_resets.since(before).values())
        print(f"  round {k + 1} of {rounds} done", file=sys.stderr, flush=True)
    return list(results.values())


def versions():
    def first_line(command):
        try:
            result = subprocess.run(command, capture_output=True, text=True)
        except FileNotFoundError:
            return "missing"
        return (result.stdout + result.stderr).strip().splitlines()[0]
    return (f"{first_line(['nginx', '-v'])}; Python {sys.version.split()[0]}; "
            f"Node.js {first_line(['node', '--version'])}; {first_line(['ab', '-V'])}")


def ratio_lines(results, setting):
    """One line per other server: Project1.exe's rate as a fraction of its, at 1 and 8 clients,
    and Project1.exe's p99 at 8 clients over its own. `setting` says how the run was set up."""
    ours = {m.clients: m for m in results if m.server.startswith("Project1")}
    lines = []
    for server in dict.fromkeys(m.server for m in results if not m.server.startswith("Project1")):
        theirs = {m.clients: m for m in results if m.server == server}
        rates = ", ".join(f"{ours[n].rate / theirs[n].rate:.2f} at {n}" for n in CLIENTS)
        p99 = ours[CLIENTS[-1]].percentile(99) / theirs[CLIENTS[-1]].percentile(99)
        lines.append(f"ratio ({setting}): Project1.exe / {server}: {rates} clients; p99 at "
                     f"{CLIENTS[-1]}: {p99:.2f}x")
    return lines


def report(results, requests, rounds, page, setting):
    for line in ratio_lines(results, setting):
        print(line)
    print(f"Serving: {requests} requests per line in {rounds} rounds taking turns with the other "
          f"servers, one request per connection (ab, no keep-alive), {len(page)}-byte page "
          f"({len(body_of(page))}-byte body), loopback. req/s over all rounds; p50 and p99: "
          "median of the rounds; faults: the Wine server process's minor page faults per request; "
          "CPU: its CPU time and the wineserver's per request, us")
    print(f"{'server':28} {'clients':>7} {'req/s':>9} {'p50 ms':>8} {'p99 ms':>8} "
          f"{'failed':>7} {'truncated':>9} {'resets':>6} {'faults':>7} {'CPU':>6} "
          f"{'Project1/this':>13}")
    ours = {m.clients: m for m in results if m.server.startswith("Project1")}
    for m in results:
        ratio = ours[m.clients].rate / m.rate if m.rate else float("nan")
        # Only a Wine server does all its work in the one process measured.
        faults = f"{m.faults_per_request:.2f}" if "Wine" in m.server else "-"
        cpu = f"{m.cpu_us_per_request:.0f}" if "Wine" in m.server else "-"
        print(f"{m.server:28} {m.clients:7} {m.rate:9.0f} {m.percentile(50):8.2f} "
              f"{m.percentile(99):8.2f} {m.failed:7} {'yes' if m.truncated else 'no':>9} "
              f"{m.resets:6} {faults:>7} {cpu:>6} {ratio:13.2f}")
    for m in results:
        if m.failed or m.truncated:
            connect, receive, length, exceptions = (sum(r.detail[i] for r in m.rounds)
                                                    for i in range(4))
            print(f"  {m.server} at {m.clients}: {m.total('failed')} failed (connect {connect}, "
                  f"receive {receive}, length {length}, exceptions {exceptions}), "
                  f"{m.total('non_2xx')} non-2xx, {m.requested - m.total('complete')} not "
                  f"completed, {m.total('missing_bytes')} body bytes missing")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--requests", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--page", type=Path)
    parser.add_argument("--only", nargs="*", default=[], metavar="NAME",
                        help="measure only these servers besides Project1.exe (bare, nginx, "
                             "python, node)")
    parser.add_argument("--pin", metavar="CPU",
                        help="bind each server (and the wineserver) to this one CPU, ab to the "
                             "others")
    parser.add_argument("--pin-wine", metavar="CPU",
                        help="bind only the Wine servers (and the wineserver) to this one CPU, as "
                             "scripts/run.sh does, ab to the others; the rest run unbound")
    parser.add_argument("--trip-requests", type=int, default=1000)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if args.pin is not None and args.pin_wine is not None:
        parser.error("--pin and --pin-wine exclude each other")
    isolation = world.enter_namespace()
    pin_cpu = args.pin if args.pin is not None else args.pin_wine
    if args.pin is not None:
        ab_load.AB_CPUS = world.other_cpus(args.pin)
        isolation += f"; every server and the wineserver bound to CPU {args.pin}, ab to the others"
    elif args.pin_wine is not None:
        ab_load.AB_CPUS = world.other_cpus(args.pin_wine)
        isolation += (f"; the Wine servers and the wineserver bound to CPU {args.pin_wine}, ab to "
                      "the others, the rest unbound")
    page = args.page.read_bytes() if args.page else world.page_response(4096)
    body_size = len(body_of(page))
    print(f"machine: {world.machine()}; {versions()}; {isolation}", flush=True)
    short = ["project1", "bare", "nginx", "python", "node"]
    with world.World(keep=args.keep) as w, tempfile.TemporaryDirectory(prefix="rv-bench-ab-") as t:
        started = []
        try:
            for key, (name, start) in zip(short, SERVERS):
                if key != "project1" and args.only and key not in args.only:
                    continue
                process, port = start(w, page)
                started.append((name, port, process))
                if args.pin is not None or (args.pin_wine is not None and "Wine" in name):
                    world.pin(process.pid, pin_cpu)
                    if "Wine" in name:  # its system calls go through the wineserver
                        world.pin(world.wineserver_pid(w.prefix.path), pin_cpu)
            wineserver = world.wineserver_pid(w.prefix.path)
            results = measure_rounds(
                [(name, port, [process.pid] + ([wineserver] if "Wine" in name else []))
                 for name, port, process in started], args.requests, args.rounds, body_size, Path(t))
            late = with_late_closers(80, max(200, args.requests // 5), body_size, Path(t))
        finally:
            for name, _, process in started:
                if not name.startswith("Project1"):  # the world ends Project1.exe's rig
                    world.end(process)
    setting = ("unpinned" if pin_cpu is None else f"each bound to CPU {args.pin}"
               if args.pin is not None else f"the Wine servers bound to CPU {args.pin_wine}")
    if args.page:
        setting += f", page {args.page.name}"
    report(results, args.requests, args.rounds, page, setting)
    r, answered = late
    print(f"Project1.exe at 1 client while {LATE_CLIENTS} others close {1000 * LATE_CLOSE_S:.0f} ms "
          f"after their answer (as browsers a network round trip away; {answered} of theirs "
          f"answered meanwhile): {r.complete / r.seconds:.0f} req/s, p50 {r.percentiles[50]:.2f} "
          f"ms, p99 {r.percentiles[99]:.2f} ms, {r.failed + r.non_2xx} failed", flush=True)
    if args.trip_requests > 0:
        counts = round_trips.measure(page, args.trip_requests, pin_cpu, args.keep)
        for line in round_trips.report_lines(counts, setting):
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
