#!/usr/bin/env python3
"""Where a page request's time goes under Wine: the bare server (tools/bare_server) with Project1's
per-request work added one piece at a time (FD_WRITE, the page's exclusive open and close), then
Project1.exe itself, each measured with ab (one request per connection) in the same run. The step
from one line to the next is what that piece costs per request; what is left between the last
bare line and Project1.exe is the rest of the program (routing, the connection table, timers).
Three lines beside the last show what the paths Project1.exe takes less often cost against it:
the page read afresh, the FIONREAD check before the close, and the shutdown and drain.

With --syscalls it also counts, under strace, the system calls of the server process and of the
wineserver per request (a Wine server call is one write to the wineserver and one read back).

Usage: bench/profile.py [--requests N] [--rounds N] [--clients N] [--syscalls] [--keep]
"""

import argparse
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import ab_load
import world

# Cumulative: each line adds one piece of Project1.exe's work to the one before.
VARIANTS = [
    ("bare, message-only window", ["--message-only"]),
    ("bare, shown window", []),
    ("  + FD_WRITE and its receive", ["--write-event"]),
    ("  + the page's exclusive open and close", ["--write-event", "--open-file"]),
]
# Beside the last line, not after it: what Project1.exe does less often. The page read afresh
# (its copy could not be used), the FIONREAD check (the client had time to send more since its
# request was read), the shutdown and drain (a request that may still be sending).
OTHERS = [
    ("  (the page read afresh instead)", ["--write-event", "--read-file"]),
    ("  (and FIONREAD before the close)", ["--write-event", "--open-file", "--check-pending"]),
    ("  (shutdown and drain instead)", ["--write-event", "--open-file", "--drain-later"]),
]


def strace_counts(pid, path):
    return subprocess.Popen(["strace", "-c", "-f", "-o", str(path), "-p", str(pid)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def calls_per_request(path, requests):
    """{syscall: calls per request} from an strace -c summary."""
    counts = {}
    for line in Path(path).read_text().splitlines():
        fields = line.split()
        # "% time  seconds  usecs/call  calls  [errors]  syscall"; 32- and 64-bit tables add up
        if len(fields) in (5, 6) and all(re.fullmatch(r"[\d.]+", f) for f in fields[:-1]) \
                and fields[-1] != "total":
            counts[fields[-1]] = counts.get(fields[-1], 0) + int(fields[3]) / requests
    return counts


def server_calls(counts):
    """Wine server calls: each is one write (or writev) of its request to the wineserver."""
    return counts.get("write", 0) + counts.get("writev", 0)


def measure(name, pid, port, w, args, scratch):
    """One turn of `name`: (requests per second, p50 ms, CPU ms per request, strace figures)."""
    tracers = []
    if args.syscalls:
        wineserver = world.wineserver_pid(w.prefix.path)
        tracers = [strace_counts(pid, scratch / "program.strace"),
                   strace_counts(wineserver, scratch / "wineserver.strace")]
        time.sleep(1.0)  # strace attaches to every thread
    cpu_before = world.cpu_seconds(pid)
    output = ab_load.ab(port, args.requests, args.clients, scratch / "run.csv")
    cpu = world.cpu_seconds(pid) - cpu_before
    r = ab_load.Round(output, 0, scratch / "run.csv")
    traced = None
    if tracers:
        for tracer in tracers:
            tracer.send_signal(2)
            tracer.wait()
        program = calls_per_request(scratch / "program.strace", args.requests)
        wineserver = calls_per_request(scratch / "wineserver.strace", args.requests)
        traced = (server_calls(program), sum(program.values()), sum(wineserver.values()))
    if r.failed or r.complete != args.requests:
        print(f"  {name}: {r.failed} failed, {args.requests - r.complete} not completed",
              file=sys.stderr)
    return (r.complete / r.seconds, r.percentiles[50], 1000 * cpu / args.requests, traced)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--requests", type=int, default=2000, help="per turn")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clients", type=int, default=1)
    parser.add_argument("--syscalls", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    page = world.page_response(4096)
    print(f"machine: {world.machine()}; {isolation}")
    print(f"Per request: {args.rounds} rounds of {args.requests} requests at {args.clients} "
          f"client(s) per server, taking turns; {len(page)}-byte page; medians of the rounds")
    heading = f"{'server':38} {'req/s':>7} {'ms/req':>7} {'+ms':>6} {'p50 ms':>7} {'CPU ms':>7}"
    if args.syscalls:
        heading += f" {'srvcalls':>8} {'syscalls':>8} {'wsrv sc':>8}"
    print(heading + "   (CPU: the server process's own)", flush=True)
    with world.World(keep=args.keep) as w, \
            tempfile.TemporaryDirectory(prefix="rv-bench-profile-") as t:
        scratch = Path(t)
        (w.prefix.drive_c / "bare-page").write_bytes(page)
        servers = []  # (name, pid, port)
        processes = []
        try:
            for k, (name, options) in enumerate([*VARIANTS, *OTHERS]):
                port = 8090 + k
                process = w.start_windows_program(
                    "bare_server.exe", [str(port), "C:\\bare-page", *options], f"bare{k}.log")
                processes.append(process)
                world.wait_listening(port, process)
                servers.append((name, process.pid, port))
            rig = w.rig("project1", {"a": page, "c": page, "s": page})
            rig.probe.quit()  # idle, but its wineserver connection would be traced too
            rig.probe = None
            servers.append(("Project1.exe", rig.program.pid, 80))
            for _, _, port in servers:
                ab_load.ab(port, ab_load.WARM_UP, 1, scratch / "warm.csv")
            turns = {name: [] for name, _, _ in servers}
            for _ in range(args.rounds):
                for name, pid, port in servers:
                    turns[name].append(measure(name, pid, port, w, args, scratch))
        finally:
            for process in processes:
                world.end(process)
    # What each added piece costs: its line against the line it adds to.
    base_of = {VARIANTS[k][0]: VARIANTS[k - 1][0] for k in range(2, len(VARIANTS))}
    for other, _ in OTHERS:
        base_of[other] = VARIANTS[-1][0]
    ms_of = {}
    for name, _, _ in servers:
        figures = turns[name]
        rate = statistics.median(f[0] for f in figures)
        ms_of[name] = 1000 / rate
        step = f"{ms_of[name] - ms_of[base_of[name]]:+6.2f}" if name in base_of else ""
        line = (f"{name:38} {rate:7.0f} {ms_of[name]:7.2f} {step:>6} "
                f"{statistics.median(f[1] for f in figures):7.2f} "
                f"{statistics.median(f[2] for f in figures):7.2f}")
        if args.syscalls:
            line += "".join(f" {statistics.median(f[3][i] for f in figures):8.1f}"
                            for i in range(3))
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
