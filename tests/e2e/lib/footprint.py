"""What the program holds of the system: open descriptors and resident memory, read from /proc.

Under Wine 8 the wineserver owns every socket and its Unix descriptor; Project1.exe's own
process holds no descriptor for a connection (its count stays put with dozens of connections
open), so a socket the program forgets to close shows in the wineserver. The TCP sockets among
the wineserver's descriptors are exactly the listener and the open connections. redo-velto-server
holds its sockets itself: there the program and the "server" measured are the same process.
"""

import dataclasses
import os
import time
from pathlib import Path

from lib.expect import CaseFailure, expect
from lib.http import expect_answer, get

# Tolerances against the baseline, for growth only. Descriptors other than the TCP sockets come
# and go with Wine's own work (its processes' pipes and events); the program's resident memory
# grew by at most 128 KiB over the cases (pages a first use touches, which the allocator keeps),
# the wineserver's by 8 KiB. A page buffer kept per request (the junk case serves 600 pages of
# 5 KiB, 3 MiB in all) exceeds them; a socket kept open shows in the TCP count, which must come
# back exactly.
DESCRIPTOR_TOLERANCE = 4
PROGRAM_KIB_TOLERANCE = 256
SERVER_KIB_TOLERANCE = 128


def descriptors(pid):
    """The number of open descriptors of process `pid`."""
    return len(os.listdir(f"/proc/{pid}/fd"))


def _tcp_inodes():
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as lines:
                next(lines)
                inodes.update(line.split()[9] for line in lines)
        except FileNotFoundError:
            pass
    return inodes


def tcp_sockets(pid):
    """The number of descriptors of `pid` that are TCP sockets of this network namespace."""
    inodes = _tcp_inodes()
    count = 0
    for name in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue  # closed meanwhile
        if target.startswith("socket:[") and target[8:-1] in inodes:
            count += 1
    return count


def resident_kib(pid):
    """Resident memory of process `pid`, KiB (VmRSS)."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for process {pid}")


def wineserver_pid(prefix_path):
    """The pid of the wineserver that serves the Wine prefix at `prefix_path`, or None."""
    wanted = f"WINEPREFIX={prefix_path}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if not Path(f"/proc/{entry}/comm").read_text().startswith("wineserver"):
                continue
            if wanted in Path(f"/proc/{entry}/environ").read_bytes().split(b"\0"):
                return int(entry)
        except OSError:
            continue
    return None


@dataclasses.dataclass
class Footprint:
    program_fds: int   # descriptors of Project1.exe's process
    program_kib: int   # its resident memory
    server_fds: int    # descriptors of the prefix's wineserver
    server_tcp: int    # of them, TCP sockets: the listener and the open connections
    server_kib: int    # the wineserver's resident memory

    def __str__(self):
        return (f"program {self.program_fds} fds, {self.program_kib} KiB; its sockets' holder "
                f"{self.server_fds} fds ({self.server_tcp} TCP), {self.server_kib} KiB")


def measure(rig):
    """What the program holds; natively the program holds its sockets itself, so it is both."""
    program = rig.program.pid
    server = program if rig.kind == "native" else wineserver_pid(rig.prefix.path)
    if server is None:
        raise CaseFailure("no wineserver found for the prefix")
    return Footprint(descriptors(program), resident_kib(program), descriptors(server),
                     tcp_sockets(server), resident_kib(server))


def differences(seen, baseline):
    """What lies outside the tolerances, as text; empty when everything is back."""
    problems = []
    if seen.server_tcp != baseline.server_tcp:
        problems.append(f"TCP sockets {seen.server_tcp}, {baseline.server_tcp} at the baseline")
    # Only growth counts: Wine's own processes end some minutes in and take descriptors along.
    for name, tolerance in (("program_fds", DESCRIPTOR_TOLERANCE),
                            ("server_fds", DESCRIPTOR_TOLERANCE),
                            ("program_kib", PROGRAM_KIB_TOLERANCE),
                            ("server_kib", SERVER_KIB_TOLERANCE)):
        if getattr(seen, name) - getattr(baseline, name) > tolerance:
            problems.append(f"{name} {getattr(seen, name)}, {getattr(baseline, name)} at the "
                            f"baseline (tolerance {tolerance})")
    return problems


def settle(rig, baseline, what, timeout=25.0):
    """Waits until the program holds what it held at the baseline again; fails after `timeout` s
    with what is still held. Prints both figures to the case's log."""
    deadline = time.monotonic() + timeout
    while True:
        seen = measure(rig)
        problems = differences(seen, baseline)
        if not problems:
            print(f"footprint after {what}: {seen} (baseline: {baseline})", flush=True)
            return seen
        if time.monotonic() > deadline:
            raise CaseFailure(f"after {what}, {timeout} s later: " + "; ".join(problems))
        time.sleep(0.05)


# A case's frame: the baseline after a warm-up, and the checks after each bad input.
GOOD = b"GET /c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def expect_serving(rig, what):
    """A plain request is answered byte-exactly (and C:\\c is the page from here on)."""
    expect_answer(get(GOOD), rig.page("c"), f"GET /c after {what}")


def start_with_baseline(rig, warm_up=None):
    """Starts the program, warms up every path a request can take, and measures what it holds.
    `warm_up(rig)`, when given, warms up the case's own paths too before the measure."""
    rig.start()
    for request in (GOOD, b"GET /x HTTP/1.1\r\n\r\n", b"GET /s?e=0&p=0 HTTP/1.1\r\n\r\n",
                    b"GET /c HTTP/1.1\r\nCookie: " + b"k" * 3000 + b"\r\n\r\n"):
        get(request)
    if warm_up is not None:
        warm_up(rig)
    expect_serving(rig, "the warm-up")
    baseline = measure(rig)
    print(f"footprint at the baseline: {baseline}", flush=True)
    return baseline


def check_after(rig, baseline, what):
    expect(rig.program.poll() is None, f"{rig.name} ended after {what}")
    expect_serving(rig, what)
    settle(rig, baseline, what)
