"""The benchmarks' world: a network namespace of their own, an Xvfb display among :50 to :59, a
Wine prefix under /tmp/rv-bench-*, and the end-to-end harness's rig for Project1.exe.

Everything here reuses tests/e2e/lib (the rig, the Wine prefix, Xvfb, the serial pty, the probe);
what is added is only what a benchmark needs around it.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from lib import http  # noqa: E402
from lib.probe import Probe  # noqa: E402
from lib.rig import Rig  # noqa: E402
from lib.serial_pty import SerialPair  # noqa: E402
from lib.wine import Prefix  # noqa: E402
from lib.xvfb import Xvfb  # noqa: E402
import runner  # noqa: E402  (copy_programs: the programs under test, beside each other)

BUILD = runner.BUILD

def _displays():
    """The displays the benchmarks may use: RV_BENCH_DISPLAYS ("70-74"), else :50 to :59."""
    first, _, last = os.environ.get("RV_BENCH_DISPLAYS", "50-59").partition("-")
    return range(int(first), int(last or first) + 1)


DISPLAYS = _displays()
PREFIX = Path(os.environ.get("RV_BENCH_PREFIX", "/tmp/rv-bench-prefix"))  # kept between runs
NETNS_MARK = "RV_BENCH_NETNS"


def enter_namespace():
    """Re-runs this script in a network namespace of its own, where port 80 is free and nothing
    outside sees the servers; inside it, brings loopback up. Returns how the run is isolated."""
    if os.environ.get(NETNS_MARK) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return "a network namespace of its own"
    if os.geteuid() == 0:
        wrap = ["unshare", "-n"]
    elif subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode == 0:
        wrap = ["unshare", "-rn"]
    else:
        sys.exit("the benchmarks need root or user namespaces (unshare -n) for a loopback of "
                 "their own")
    env = dict(os.environ, **{NETNS_MARK: "1"})
    os.execvpe(wrap[0], [*wrap, sys.executable, *sys.argv], env)


def machine():
    """The machine the figures come from: processors, CPU model, Wine version."""
    model = "unknown CPU"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    return f"{os.cpu_count()} processors ({len(os.sched_getaffinity(0))} usable), {model}, {wine}"


class TimedProbe(Probe):
    """The harness's probe, noting when each answer line arrived (time.monotonic(), the serial
    reader's clock): the moment the probe reported what it saw."""

    def __init__(self, *args, **kwargs):
        self.arrivals = []
        super().__init__(*args, **kwargs)

    def _read(self):
        for line in self.process.stdout:
            self.arrivals.append(time.monotonic())
            self._answers.put(line.decode("latin-1"))
        self._answers.put(None)


class World:
    """A run directory /tmp/rv-bench-*, its display and its prefix; `rig()` gives the harness's
    rig for Project1.exe in it. Use as a context manager: everything started is ended."""

    def __init__(self, keep=False):
        self.keep = keep
        self.rundir = Path(tempfile.mkdtemp(prefix="rv-bench-", dir="/tmp"))
        os.chmod(self.rundir, 0o755)  # nginx's worker reads the page from here as nobody
        self.xvfb = None
        self.display = None
        self.prefix = None
        self.rigs = []

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            self.__exit__(*sys.exc_info())  # what was started before the failure ends with it
            raise

    def _start(self):
        runner.copy_programs(self.rundir / "bin")
        bare = BUILD / "tools" / "bare_server" / "bare_server.exe"
        if not bare.exists():
            sys.exit(f"{bare} is missing: build it with scripts/build.sh win32")
        shutil.copy2(bare, self.rundir / "bin" / bare.name)
        self.xvfb = Xvfb(self.rundir / "xvfb.log", DISPLAYS)
        self.display = self.xvfb.start()
        PREFIX.mkdir(parents=True, exist_ok=True)
        os.symlink(PREFIX, self.rundir / "prefix")
        self.prefix = Prefix(self.rundir / "prefix", self.display, self.rundir)
        # A wineserver of this prefix left outside the namespace would own the sockets: its
        # programs' sockets are the wineserver's, made in its network namespace.
        if (PREFIX / "system.reg").exists():
            self.prefix.end_server()
        self.prefix.create(self.rundir / "com1")
        return self

    def __exit__(self, *exc):
        for rig in self.rigs:
            rig.stop()
        if self.prefix is not None:
            self.prefix.end_server()
        if self.xvfb is not None:
            self.xvfb.stop()
        if self.keep or exc[0] is not None:
            print(f"bench: logs kept in {self.rundir}", file=sys.stderr)
        else:
            shutil.rmtree(self.rundir, ignore_errors=True)
        return False

    def rig(self, name, pages):
        """Project1.exe with `pages` ({letter: bytes}) on drive C, its window shown and port 80
        listening, the probe a TimedProbe. Ended with the world, or by `rig.stop()`."""
        casedir = self.rundir / name
        rig = Rig(self.rundir, casedir, self.display)
        for letter, content in pages.items():
            rig.set_page(letter, content)
        self.rigs.append(rig)
        # Rig.start, with the probe that notes its answers' arrival times.
        rig.serial = SerialPair(self.rundir / "com1", casedir / "socat.log")
        rig.start_program()
        rig.probe = TimedProbe(self.prefix, self.rundir / "bin" / "probe.exe", log_name="probe.log")
        rig.probe.check("ping", timeout=60)
        rig.main = rig.wait_window()
        rig.wait_listening()
        return rig

    def start_windows_program(self, exe_name, args, log_name):
        """A console program of bin/ under Wine in the world's prefix; its Popen."""
        return self.prefix.start(self.rundir / "bin" / exe_name, args, cwd=self.rundir / "bin",
                                 log_name=log_name, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL)


def wait_listening(port, process=None, timeout=60):
    """Waits until something listens on `port` here; fails when `process` ends first."""
    deadline = time.monotonic() + timeout
    while not http.listening(port):
        if process is not None and process.poll() is not None:
            raise RuntimeError(f"{process.args[:3]} ended ({process.returncode}) before "
                               f"listening on port {port}")
        if time.monotonic() > deadline:
            raise RuntimeError(f"nothing listens on port {port} after {timeout} s")
        time.sleep(0.02)


def end(process, timeout=10):
    """Ends a process this benchmark started, by its id."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def percentile(values, fraction):
    """The nearest-rank percentile of `values` (fraction 0.5 is the median)."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = math.ceil(fraction * len(ordered) - 1e-9)
    return ordered[min(max(rank, 1), len(ordered)) - 1]


def page_response(body_size):
    """A whole HTTP response as a page file holds it, with a body of `body_size` bytes."""
    line = b"<p>Redo-Velto Server: the operator's control page, padded to a typical size.</p>\n"
    body = b"<html><body>\n" + line * (body_size // len(line) + 1)
    body = body[:body_size - len(b"</body></html>\n")] + b"</body></html>\n"
    head = (f"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: {len(body)}\r\n"
            "Connection: close\r\n\r\n").encode("ascii")
    return head + body


def wineserver_pid(prefix):
    """The process id of the wineserver of `prefix` (found by the WINEPREFIX it was started with),
    or None."""
    wanted = Path(prefix).resolve()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not (entry / "comm").read_text().strip().startswith("wineserver"):
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        for variable in environ:
            if variable.startswith(b"WINEPREFIX=") and \
                    Path(variable[11:].decode()).resolve() == wanted:
                return int(entry.name)
    return None


def cpu_seconds(pid):
    """User and system CPU time a process (all its threads) has used so far: s."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def minor_faults(pid):
    """Minor page faults of a process (all its threads) so far: each is a page the kernel had to
    map, as a fresh allocation or a zero fill touches them."""
    return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[7])


def resident_kib(pid):
    """Resident memory of a process: KiB (VmRSS)."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def pin(pid, cpus):
    """Binds every thread of process `pid`, and of its child processes, to the CPUs `cpus`
    (taskset's list form, e.g. "3")."""
    for task in Path(f"/proc/{pid}/task").iterdir():
        subprocess.run(["taskset", "-p", "-c", cpus, task.name], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            children = (task / "children").read_text().split()
        except OSError:
            children = []
        for child in children:
            pin(int(child), cpus)


def other_cpus(cpu):
    """Every usable CPU but `cpu`, in taskset's list form."""
    return ",".join(str(c) for c in sorted(os.sched_getaffinity(0)) if c != int(cpu))
