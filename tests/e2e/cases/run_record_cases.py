"""The machine's position kept by the program across a restart: where the written bytes left it,
the running program's identity, and how the last run ended."""

import time

from cases.settings_cases import answer_json
from lib import http
from lib.http import Exchange, expect_answer
from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect_equal
from lib.moves import steps

HASH = "0123456789abcdef"


def state(what):
    return answer_json(http.get(http.line("GET /q HTTP/1.1")), what)


def change(path, what):
    exchange = http.get(http.line(f"GET {path} HTTP/1.1"))
    if exchange.end != "eof" or not exchange.data.startswith(b"HTTP/1.1 200 OK\r\n"):
        raise CaseFailure(f"{what}: {exchange!r}")


def wait_record(rig, wanted, what, timeout=5.0):
    """Waits until the run record on the disk holds every line in `wanted`."""
    file = rig.settings_folder / "run.txt"
    deadline = time.monotonic() + timeout
    text = ""
    while time.monotonic() < deadline:
        text = file.read_text() if file.exists() else ""
        if all(line in text.splitlines() for line in wanted):
            return text
        time.sleep(0.1)
    raise CaseFailure(f"{what}: the run record holds {text!r}, not every one of {wanted}")


def close_window(rig):
    """The operator's end of the program: Window1's close box, or for the native program the
    signal its service manager sends."""
    if rig.kind == "native":
        rig.program.terminate()
    else:
        rig.probe.click_close_box(rig.main)
    expect_equal(rig.wait_exit(30), 0, "the exit code after the close")


@case("window", "server", "setup", timeout=240, programs=BOTH)
def position_survives_a_restart(rig):
    """A move's written position, its line and the program named at the run's start are on the
    disk within a second; a start after the process was killed reports them as an unknown end,
    a start after the window's close from a stated position as a quit."""
    rig.start()
    rig.expect_link_opened()
    change("/s?e=0&X1294&Y1131&Z0&", "Set position")
    change(f"/i?{HASH}", "the run's program")
    move = Exchange(b"GET /s?e=5&p=0&X1297&Y1130& HTTP/1.1\r\n\r\n")
    rig.step_through(steps(1294, 1131, 1297, 1130), link_open=True, request=move)
    expect_answer(move.wait(30), rig.page("s"), "the move")
    wait_record(rig, ["x=1297", "y=1130", "line=5", f"program={HASH}", "ended=unknown"],
                "after the move")
    expect_equal(state("before the restart")["setupVersion"], 0, "the setup version")

    rig.restart()  # the process killed: no quit
    seen = state("after the kill")
    expect_equal(seen["lastRun"], {"written": {"x": 1297, "y": 1130}, "z": 0, "line": 5,
                                   "program": HASH, "ended": "unknown"}, "lastRun after the kill")
    expect_equal((seen["confirmed"], seen["program"], seen["written"]),
                 (False, "", {"x": 0, "y": 0}), "confirmed, program and written after the kill")

    change("/s?e=0&X1297&Y1130&Z0&", "Set position after the kill")
    expect_equal(state("after Set position")["confirmed"], True, "confirmed after Set position")
    close_window(rig)
    wait_record(rig, ["x=1297", "y=1130", "ended=quit"], "after the close", timeout=1)

    rig.start_again()
    expect_equal(state("after the quit")["lastRun"],
                 {"written": {"x": 1297, "y": 1130}, "z": 0, "line": 0, "program": "",
                  "ended": "quit"}, "lastRun after the close")
