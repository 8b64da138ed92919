#!/usr/bin/env python3
"""Runs the end-to-end cases against Project1.exe under Wine, or against redo-velto-server.

The run makes one Wine prefix and one Xvfb display; each case then runs in a child process of its
own, inside a private network namespace when that can be had (so port 80 is free and nothing
outside sees the server), with a fresh wineserver, serial pty pair, program and probe.

Usage: runner.py [--list] [--keep] [--prefix DIR] [--program wine|native] [PATTERN...]
  PATTERN  runs only the cases whose name contains one of the patterns
  --program the program under test (RV_E2E_PROGRAM; wine by default): native runs the cases
           that are for both programs against build/redo-velto-server, with no Wine and no X
  --keep   keeps the run's directory (it is always kept when a case fails)
  --prefix reuses (or makes) the Wine prefix in DIR, to save its 15 s between runs
"""

import argparse
import importlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))

from lib.cases import CASES  # noqa: E402
from lib.expect import CaseFailure, CaseSkip  # noqa: E402
from lib.wine import Prefix  # noqa: E402
from lib.xvfb import Xvfb  # noqa: E402

BUILD = Path(os.environ.get("RV_BUILD_WIN32", ROOT / "build-win32"))


def load_cases():
    for path in sorted((HERE / "cases").glob("*_cases.py")):
        importlib.import_module(f"cases.{path.stem}")
    return CASES


# The child: one case.
def run_child(args):
    case = next(c for c in load_cases() if c.name == args.child)
    casedir = Path(args.rundir) / case.name
    casedir.mkdir(parents=True, exist_ok=True)
    if args.netns:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    from lib import tcp_resets
    if args.program == "native":
        from lib.native_rig import NativeRig as Rig
    else:
        from lib.rig import Rig
    rig = Rig(args.rundir, casedir, args.display)
    result = {"status": "passed", "message": ""}
    before = tcp_resets.counts() if args.netns else None
    watch = tcp_resets.ResetWatch() if args.netns else None
    resets = {}
    try:
        rig.clear_settings()
        rig.write_default_pages()
        case.run(rig)
        if before is not None:  # outside a namespace of its own the counters are the machine's
            verdict = tcp_resets.judge(tcp_resets.since(before), watch)
            resets = verdict.counted
            if verdict.late:
                late = len(verdict.late)
                print(f"{late} resets from clients after an orderly end, not counted:", flush=True)
                for reset in verdict.late[:5]:
                    print("  " + "; ".join(watch.history(reset)), flush=True)
            if resets and not case.resets:
                raise CaseFailure(f"connections reset while the case ran: {resets}\n" +
                                  "\n".join(verdict.detail))
            if verdict.late:
                result["late_resets"] = len(verdict.late)
    except CaseSkip as skip:
        result = {"status": "skipped", "message": str(skip)}
    except CaseFailure as failure:
        result = {"status": "failed", "message": str(failure)}
    except Exception:
        result = {"status": "failed", "message": traceback.format_exc()}
    if result["status"] == "failed":
        try:
            result["message"] += "\n" + "\n".join(rig.diagnose())
        except Exception as error:
            result["message"] += f"\n(no diagnosis: {error})"
    problems = rig.stop()
    if problems and result["status"] == "passed":
        result = {"status": "failed", "message": "clean-up: " + "; ".join(problems)}
    result["resets"] = resets
    (casedir / "result.json").write_text(json.dumps(result))
    return 0


# The parent: the prefix, the display, and every case in turn.
def isolation():
    """The command prefix that gives a case a network namespace of its own, and its description."""
    if os.geteuid() == 0 and subprocess.run(["unshare", "-n", "true"]).returncode == 0:
        return ["unshare", "-n"], "a network namespace per case"
    trial = subprocess.run(["unshare", "-rn", "true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    if trial.returncode == 0:
        return ["unshare", "-rn"], "a user and network namespace per case"
    return [], "no namespace (not root, no user namespaces): port 80 must be free and bindable"


def copy_programs(bin_dir):
    """Copies the programs under test beside each other, so Project1.exe finds inpout32.dll."""
    bin_dir.mkdir(parents=True, exist_ok=True)
    wanted = {"Project1.exe": BUILD / "app" / "Project1.exe",
              "probe.exe": BUILD / "tools" / "probe" / "probe.exe",
              "probe_hook.dll": BUILD / "tools" / "probe" / "probe_hook.dll"}
    for name, path in wanted.items():
        if not path.exists():
            sys.exit(f"{path} is missing: build it with scripts/build.sh win32")
        shutil.copy2(path, bin_dir / name)
    fault_build = BUILD / "app" / "Project1-fault.exe"  # faults on purpose a second after start
    if fault_build.exists():
        shutil.copy2(fault_build, bin_dir / fault_build.name)
    for dll in BUILD.glob("tools/inpout32/**/inpout32.dll"):
        shutil.copy2(dll, bin_dir / "inpout32.dll")


def run_case(case, args, rundir, display, wrap):
    casedir = rundir / case.name
    casedir.mkdir(parents=True, exist_ok=True)
    command = [*wrap, sys.executable, str(Path(__file__).resolve()), "--child", case.name,
               "--rundir", str(rundir), "--display", str(display), "--program", args.program]
    if wrap:
        command.append("--netns")
    with open(casedir / "harness.log", "wb") as log:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        try:
            child.wait(case.timeout)
        except subprocess.TimeoutExpired:
            # The child's session holds what it started (socat, Wine's processes); end them all.
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            if args.program == "wine":
                Prefix(rundir / "prefix", display, casedir).end_server()
            return {"status": "failed", "message": f"no end within {case.timeout} s "
                                                   f"(see {casedir})"}
    result_file = casedir / "result.json"
    if not result_file.exists():
        tail = (casedir / "harness.log").read_text(errors="replace")[-3000:]
        return {"status": "failed", "message": f"the case's process ended with {child.returncode} "
                                               f"and no result:\n{tail}"}
    try:
        return json.loads(result_file.read_text())
    except ValueError:
        # A result cut short (a full disk, a case killed while writing) fails this case alone.
        return {"status": "failed", "message": f"the case's result could not be read: "
                                               f"{result_file.read_text()[:200]!r} (see {casedir})"}


def make_prefix(args, rundir, display):
    prefix_dir = Path(args.prefix).resolve() if args.prefix else rundir / "prefix"
    if args.prefix:
        os.symlink(prefix_dir, rundir / "prefix")
    started = time.monotonic()
    Prefix(prefix_dir, display, rundir).create(rundir / "com1")
    print(f"e2e: Wine prefix ready in {time.monotonic() - started:.1f} s", flush=True)


def run_parent(args):
    cases = [c for c in load_cases() if args.program in c.programs]
    if args.patterns:
        cases = [c for c in cases if any(p in c.name for p in args.patterns)]
    if args.list:
        for c in cases:
            print(c.name)
        return 0

    run_prefix = os.environ.get("RV_E2E_RUN_PREFIX", "rv-e2e-")  # the run's directory in /tmp
    rundir = Path(tempfile.mkdtemp(prefix=run_prefix, dir="/tmp"))
    native = args.program == "native"
    if not native:
        copy_programs(rundir / "bin")
    xvfb = None if native else Xvfb(rundir / "xvfb.log")
    display = 0 if native else xvfb.start()
    wrap, how = isolation()
    where = "redo-velto-server" if native else f"display :{display}"
    print(f"e2e: {len(cases)} cases in {rundir}, {where}, {how}", flush=True)
    failed = passed = skipped = 0
    prefix_ready = native  # the native program needs no prefix
    try:
        for case in cases:
            if not prefix_ready:
                try:
                    make_prefix(args, rundir, display)
                except Exception as error:  # every case needs the prefix: the run ends here
                    failed += 1
                    print(f"FAIL the Wine prefix could not be made: {error} (see {rundir})")
                    break
                prefix_ready = True
            started = time.monotonic()
            result = run_case(case, args, rundir, display, wrap)
            seconds = time.monotonic() - started
            # Without its display no window opens: what failed then is the rig, and so would
            # every case after it.
            gone = None if native else xvfb.ended()
            if gone is not None and result["status"] == "failed":
                result["message"] += f"\nthe run's X display has gone: {gone}"
            if result["status"] == "passed":
                passed += 1
                resets = result.get("resets")
                note = f"; resets, on purpose: {resets}" if resets else ""
                if result.get("late_resets"):
                    note += (f"; {result['late_resets']} resets from clients after an orderly "
                             "end, not counted")
                print(f"ok   {case.name} ({seconds:.1f} s{note})", flush=True)
            elif result["status"] == "skipped":
                skipped += 1
                print(f"skip {case.name}: {result['message']}", flush=True)
            else:
                failed += 1
                message = result["message"].rstrip().replace("\n", "\n     ")
                print(f"FAIL {case.name} ({seconds:.1f} s)\n     {message}", flush=True)
            if gone is not None:
                left = len(cases) - cases.index(case) - 1
                failed += left
                print(f"FAIL the run's X display has gone ({gone}); {left} cases not run",
                      flush=True)
                break
    finally:
        if not native:
            if prefix_ready:
                Prefix(rundir / "prefix", display, rundir).end_server()
            xvfb.stop()
    if failed or args.keep:
        print(f"e2e: logs kept in {rundir}")
    else:
        shutil.rmtree(rundir, ignore_errors=True)
    summary = f"{passed} passed, {failed} failed"
    if skipped:
        summary += f", {skipped} skipped"
    print(summary)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("patterns", nargs="*")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--prefix")
    parser.add_argument("--program", choices=("wine", "native"),
                        default=os.environ.get("RV_E2E_PROGRAM", "wine"))
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--rundir", help=argparse.SUPPRESS)
    parser.add_argument("--display", help=argparse.SUPPRESS)
    parser.add_argument("--netns", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    return run_child(args) if args.child else run_parent(args)


if __name__ == "__main__":
    sys.exit(main())
