"""One case's world for redo-velto-server: the page files, a serial pty pair mapped to COM1, and
the native program, with no Wine and no X.

It offers the Rig's operations that cases about the server, motion, the guard, the store and the
panel use. What the Wine rig reads from Window1 and its boxes with the probe, this one reads from
the state answer (`GET /q`), and it closes a box as the panel does, by its serial (`GET /k?N`).
"""

import subprocess
import time
from pathlib import Path

from lib import http, window_client
from lib.expect import CaseFailure, expect, expect_equal
from lib.rig import BOX_MS
from lib.rig_files import ProgramFiles
from lib.serial_pty import SerialPair
from lib.step_boxes import StepBoxes

ROOT = Path(__file__).resolve().parents[3]
PROGRAM = ROOT / "build" / "redo-velto-server"

class CloseClock:
    """A step's pause as a client sees it: from the moment it sends a box's close to the moment
    the state answer first names the next box. The close's way in, the step's byte, its pause
    and the next box's way out all lie between, on the case's own clock, so each is a floor of
    the pause that no reader's delay can shorten (the program has no box hook to time it in its
    own thread)."""

    def __init__(self, rig):
        self.rig = rig

    def mark(self):
        """The index of the next box step_through closes."""
        return len(self.rig.box_times)

    def pauses_ms(self, mark):
        """For each box since `mark` but the last, from its close sent to the next box seen (ms)."""
        times = self.rig.box_times[mark:]
        return [(seen - closing) * 1000 for (_, closing), (seen, _) in zip(times, times[1:])]


# Window1's controls as the state answer names them.
REGISTER_OF = {1000: "line", 1004: "stepDelay", 1008: "x", 1007: "y", 1006: "z"}


# The state answer's names for the link's buttons: ">" (1002) and "!" (1001). "Test port" (1003)
# is the window's own and has no route.
BUTTON_OF = {1002: "setCom", 1001: "stopCom"}


class NativeRig(ProgramFiles, StepBoxes):
    kind = "native"
    name = "redo-velto-server"
    unset = "0"  # a register no request has written: the window's field is empty, this is 0
    # The rig gives the program no parallel port and maps no GPIO line: its outputs are refused.
    has_output_device = False

    def __init__(self, rundir, casedir, display=None):
        self.rundir = Path(rundir)
        self.casedir = Path(casedir)
        self.casedir.mkdir(parents=True, exist_ok=True)
        self.pages = self.casedir / "pages"
        self.pages.mkdir(exist_ok=True)
        self.settings_folder = self.casedir / "state"
        self.serial = None
        self.program = None
        self.exit_code = None
        self.box_times = []  # (seen, close sent) of each box step_through closed, monotonic s

    # Start and end.
    def start(self, wait_server=True, **_window_options):
        self.serial = SerialPair(self.casedir / "com1", self.casedir / "socat.log")
        self.start_program()
        if wait_server:
            self.wait_listening()

    def start_program(self):
        if not PROGRAM.exists():
            raise CaseFailure(f"{PROGRAM} was not built (scripts/build.sh native)")
        self.log = open(self.casedir / "program.log", "ab")
        self.program = subprocess.Popen(
            [str(PROGRAM), "--port", str(http.PORT), "--pages", str(self.pages),
             "--setup", str(self.setup_file()),
             "--serial", f"COM1={self.serial.link}",
             # What the Wine cases type for a disk file and for a device that takes every byte.
             "--serial", f"C:\\a={self.page_path('a')}", "--serial", "NUL=/dev/null"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)

    def restart(self):
        """Kills the program and starts it again on the same serial pair."""
        self.program.kill()
        self.program.wait(10)
        self.start_again()

    def start_again(self):
        """Starts the program once more after it ended, and waits until it listens."""
        self.start_program()
        self.wait_listening()

    def setup_file(self):
        return self.settings_folder / "settings.txt"

    def setup_file_shown(self):
        return str(self.setup_file())

    def wait_listening(self, timeout=30):
        deadline = time.monotonic() + timeout
        while not http.listening():
            if self.program.poll() is not None:
                raise CaseFailure(f"redo-velto-server ended with exit code "
                                  f"{self.program.returncode} before listening")
            if time.monotonic() > deadline:
                raise CaseFailure(f"nothing listens on port {http.PORT} after {timeout} s")
            time.sleep(0.02)

    def log_text(self):
        """What the program wrote on its standard error and output."""
        return (self.casedir / "program.log").read_text(errors="replace")

    def wait_exit(self, timeout=30):
        try:
            self.exit_code = self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure(f"redo-velto-server still runs {timeout} s later") from None
        return self.exit_code

    def stop(self):
        problems = []
        if self.program is not None and self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(10)
            except subprocess.TimeoutExpired:
                problems.append("redo-velto-server did not end within 10 s of SIGTERM")
                self.program.kill()
                self.program.wait(10)
        if self.serial is not None:
            self.serial.close()
        return problems

    def diagnose(self):
        lines = []
        if self.program is not None:
            code = self.program.poll()
            lines.append("redo-velto-server: " + ("running" if code is None else f"exit code {code}"))
            if code is None:
                try:
                    lines.append(f"box up: {self.state().get('box')}")
                except CaseFailure as error:
                    lines.append(f"state: {error}")
        if self.serial is not None:
            lines.append(f"serial bytes: {self.serial.data()!r}")
        lines.append(f"logs: {self.casedir}")
        return lines

    # Page files: the --pages folder is the program's drive C.
    def page_path(self, letter):
        return self.pages / letter

    # The window the program has not got: its state answer.
    def state(self):
        return window_client.state()

    def text(self, control_id, timeout=None):
        state = self.state()
        if control_id == 1005:
            return state["window"]["inputCom"]
        return str(state["registers"][REGISTER_OF[control_id]])

    def fields(self):
        registers = self.state()["registers"]
        return [str(registers[k]) for k in ("line", "stepDelay", "x", "y", "z")]

    def enabled(self, control_id):
        return self.state()["window"][BUTTON_OF[control_id]]

    def link_buttons(self):
        window = self.state()["window"]
        return {i: window[name] for i, name in BUTTON_OF.items()}

    def wait_buttons(self, connected, what, timeout=30):
        deadline = time.monotonic() + timeout
        while self.link_buttons() != {1002: not connected, 1001: connected}:
            if time.monotonic() > deadline:
                self.expect_link_buttons(connected, what)
            time.sleep(0.01)

    def expect_link_buttons(self, connected, what):
        expect_equal(self.link_buttons(), {1002: not connected, 1001: connected},
                     f"{what}: the state answer's setCom (1002) and stopCom (1001)")

    def close_link(self):
        """The panel's "!": closes the serial link."""
        answer = window_client.call("/j").data
        expect(answer.startswith(b"HTTP/1.1 200"), f"closing the link: {answer[:120]!r}")

    def pause_clock(self):
        """Times steps' pauses from the boxes step_through closes (see CloseClock)."""
        return CloseClock(self)

    def replug_serial(self, log_name):
        """A new serial pair where the unplugged one was: the device plugged back in."""
        self.serial = SerialPair(self.casedir / "com1", self.casedir / log_name)

    # Boxes, as the panel sees and closes them.
    def owned_by_window(self, box):
        """Whether the box is one of the window's own (the link's result, About), not a step's."""
        return box["kind"] in ("link", "about")

    def box_up(self, caption, timeout_ms=BOX_MS):
        deadline = time.monotonic() + timeout_ms / 1000
        while True:
            box = self.state().get("box")
            if box is not None and box["caption"] == caption:
                return box
            if time.monotonic() > deadline:
                return None
            time.sleep(0.005)

    def close_box(self, box):
        answer = window_client.close(box["serial"]).data
        expect(answer.startswith(b"HTTP/1.1 200"), f"closing box {box['serial']}: {answer[:120]!r}")

    def window_box_shown(self, caption):
        """The window's box is the state answer's: one of the window's own with that caption."""
        box = self.box_up(caption, 1000)
        return box is not None and self.owned_by_window(box)

    def window_works(self):
        """No box of the window's own is up (one would disable Window1's buttons)."""
        box = self.state().get("box")
        return box is None or not self.owned_by_window(box)

    def give_ok(self, box, timeout_ms=10_000):
        """The panel's OK; whether the box went within `timeout_ms`."""
        self.close_box(box)
        deadline = time.monotonic() + timeout_ms / 1000
        while (self.state().get("box") or {}).get("serial") == box["serial"]:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.005)
        return True

    def answer(self, caption, timeout_ms=BOX_MS):
        box = self.box_up(caption, timeout_ms)
        if box is None:
            raise CaseFailure(f"no {caption!r} box within {timeout_ms} ms")
        self.close_box(box)
        return box

    def expect_no_boxes(self, what):
        box = self.state().get("box")
        expect(box is None, f"{what}: wanted no box, the state answer names {box}")

    def open_link(self, name="COM1"):
        """The panel's ">" with the port name: the route answers once the result box is closed."""
        opening = http.Exchange(http.line(f"GET /o?{name} HTTP/1.1"))
        deadline = time.monotonic() + BOX_MS / 1000
        while time.monotonic() < deadline:
            box = self.state().get("box")
            if box is not None and box["caption"] in ("SUCCES!", "Nasol :("):
                self.close_box(box)
                opening.wait(20)
                return box
            time.sleep(0.005)
        raise CaseFailure(f"no \"SUCCES!\" or \"Nasol :(\" after /o?{name}")

    def expect_link_opened(self):
        box = self.open_link("COM1")
        expect_equal((box["caption"], box["text"], box["kind"]), ("SUCCES!", "SUCCES!", "link"),
                     "the box after opening COM1 (caption, text, kind)")

    def expect_step_box(self, box, k):
        expect_equal(box["kind"], "step", f"kind of the step box of step {k}")

    def closing_step_box(self, seen):
        self.box_times.append((seen, time.monotonic()))
