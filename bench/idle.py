#!/usr/bin/env python3
"""Idle cost: the CPU time Project1.exe's Wine process and the prefix's wineserver use over a
quiet minute (no request), before and after a load; and Project1.exe's resident memory after its
first 100 requests and after 10,000. For reference, the same idle figures of the bare server
(tools/bare_server: one shown window, no controls), which are Wine's own.

Usage: bench/idle.py [--seconds S] [--requests N] [--keep]
  --seconds   length of each idle measurement (default 60)
  --requests  requests before the second memory reading (default 10000)
"""

import argparse
import subprocess
import sys
import time

import world

SETTLE_S = 5  # after start-up or a load: the server's timer stops once nothing is left to watch
FIRST = 100


def wine_processes(prefix):
    """{pid: name} of every process started with this prefix (wineserver, services, explorer...)."""
    found = {}
    wanted = str(world.Path(prefix).resolve())
    for entry in world.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            name = (entry / "comm").read_text().strip()
        except OSError:
            continue
        for variable in environ:
            if variable.startswith(b"WINEPREFIX=") and \
                    str(world.Path(variable[11:].decode()).resolve()) == wanted:
                found[int(entry.name)] = name
                break
    return found


def idle_cpu(pids, seconds):
    """CPU seconds each pid used over `seconds` of doing nothing."""
    before = {pid: world.cpu_seconds(pid) for pid in pids}
    time.sleep(seconds)
    return {pid: world.cpu_seconds(pid) - before[pid] for pid in pids}


def load(requests):
    result = subprocess.run(["ab", "-q", "-r", "-n", str(requests), "-c", "1",
                             "http://127.0.0.1:80/"], capture_output=True, text=True, timeout=3600)
    failed = [line for line in result.stdout.splitlines() if line.startswith("Failed requests")]
    return failed[0] if failed else "ab gave no figures: " + result.stderr.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--requests", type=int, default=10000)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    print(f"machine: {world.machine()}; {isolation}", flush=True)
    page = world.page_response(4096)
    with world.World(keep=args.keep) as w:
        # For reference, what Wine itself costs: the bare server's one shown window, no controls.
        (w.prefix.drive_c / "bare-page").write_bytes(page)
        bare = w.start_windows_program("bare_server.exe", ["8081", "C:\\bare-page"], "bare.log")
        try:
            world.wait_listening(8081, bare)
            time.sleep(SETTLE_S)
            bare_server = world.wineserver_pid(w.prefix.path)
            bare_used = idle_cpu([bare.pid, bare_server], args.seconds)
            bare_row = ("bare server (reference)", bare_used[bare.pid], bare_used[bare_server], 0.0)
        finally:
            world.end(bare)
            w.prefix.end_server()
        rig = w.rig("idle", {"a": page, "c": page, "s": page})
        rig.probe.quit()  # the probe's own wineserver traffic is no part of the idle cost
        rig.probe = None
        program = rig.program.pid
        wineserver = world.wineserver_pid(w.prefix.path)
        others = {pid: name for pid, name in wine_processes(w.prefix.path).items()
                  if pid not in (program, wineserver)}
        watched = [program, wineserver, *others]
        rows = [bare_row]

        def measure_idle(when):
            time.sleep(SETTLE_S)
            used = idle_cpu(watched, args.seconds)
            rows.append((when, used[program], used[wineserver],
                         sum(used[pid] for pid in others)))

        measure_idle("Project1.exe, started")
        first = load(FIRST)
        rss_first = world.resident_kib(program)
        rest = load(args.requests - FIRST)
        rss_all = world.resident_kib(program)
        measure_idle(f"  after {args.requests} requests")

    print(f"Idle: CPU time over {args.seconds:.0f} s with no request (after {SETTLE_S} s to "
          f"settle), as a share of one processor")
    print(f"{'':26} {'the program':>18} {'wineserver':>18} {'other Wine processes':>22}")
    for when, ours, server, rest_cpu in rows:
        def share(seconds):
            return f"{1000 * seconds:6.0f} ms {100 * seconds / args.seconds:6.3f}%"
        print(f"{when:26} {share(ours):>18} {share(server):>18} {share(rest_cpu):>22}")
    print(f"  other Wine processes: {', '.join(sorted(set(others.values())))}")
    change = 100 * (rss_all - rss_first) / rss_first if rss_first else float("nan")
    print(f"Resident memory of Project1.exe: {rss_first} KiB after the first {FIRST} requests "
          f"({first}), {rss_all} KiB after {args.requests} ({rest}): {change:+.2f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
