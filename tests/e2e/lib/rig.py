"""One case's world: the page files, a serial pty pair on COM1, Project1.exe and the probe.

The rig starts everything a case drives and ends all of it, by process id and with the prefix's
wineserver, whatever the case did.
"""

import os
import pwd
import subprocess
import time
from pathlib import Path

from lib import http
from lib.expect import CaseFailure, expect, expect_equal
from lib.probe import WM_COMMAND, Probe
from lib.rig_files import ProgramFiles
from lib.serial_pty import SerialPair
from lib.step_boxes import StepBoxes
from lib.wine import Prefix

TITLE = "Redo-Velto Server V0.3"
ABOUT = "Redo-Velto Server pt CNC v0.3"

# Control identifiers of Window1.
INPUT_LINIE, BTN_STOP_COM, BTN_SET_COM, BTN_TEST = 1000, 1001, 1002, 1003
EDIT4, INPUT_COM, EDIT3, EDIT2, EDIT1 = 1004, 1005, 1006, 1007, 1008
IDM_ABOUT = 40000

BOX_MS = 10_000  # how long a box may take to appear: generous, a box normally comes in ~30 ms


def windows_path(path):
    """The path as the program names it: drive Z: is the Unix root in every Wine prefix."""
    return "Z:" + str(path).replace("/", "\\")


class Rig(ProgramFiles, StepBoxes):
    kind = "wine"
    name = "Project1.exe"
    unset = ""  # a number field no request has written
    # The recording inpout32.dll lies beside Project1.exe in every case (runner.copy_programs).
    has_output_device = True

    def __init__(self, rundir, casedir, display):
        self.rundir = Path(rundir)
        self.casedir = Path(casedir)
        self.casedir.mkdir(parents=True, exist_ok=True)
        self.prefix = Prefix(self.rundir / "prefix", display, self.casedir)
        self.bin = self.rundir / "bin"
        self.out32_log = self.casedir / "out32.log"
        self.serial = None
        self.program = None
        self.probe = None
        self.main = None  # Window1's handle
        self.exit_code = None

    # Start and end.
    @property
    def settings_folder(self):
        """Where the program keeps the machine's setup: the local application data folder of the
        prefix's user (Wine names it after the Unix user)."""
        user = pwd.getpwuid(os.geteuid()).pw_name
        return self.prefix.drive_c / "users" / user / "AppData" / "Local" / "Redo-Velto"

    def start(self, wait_window=True, wait_server=True, program="Project1.exe", args=()):
        """Starts the serial pair, the program and the probe; by default waits for Window1 and,
        once the server has landed, for port 80 to listen."""
        self.serial = SerialPair(self.rundir / "com1", self.casedir / "socat.log")
        self.start_program(program, args)
        self.probe = Probe(self.prefix, self.bin / "probe.exe", log_name="probe.log")
        self.probe.check("ping", timeout=60)
        if wait_window:
            self.main = self.wait_window()
        if wait_server:
            self.wait_listening()

    def start_program(self, program="Project1.exe", args=()):
        if not (self.bin / program).exists():
            raise CaseFailure(f"{program} was not built")
        self.program = self.prefix.start(self.bin / program, args, cwd=self.bin,
                                         log_name="program.log",
                                         extra_env={"RV_OUT32_LOG": windows_path(self.out32_log)},
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    def restart(self):
        """Kills the program and starts it again on the same prefix, serial pair and probe."""
        self.program.kill()
        self.program.wait(10)
        self.start_again()

    def start_again(self):
        """Starts the program once more after it ended, and waits for Window1 and port 80."""
        self.start_program()
        self.main = self.wait_window()
        self.wait_listening()

    def setup_file_shown(self):
        """The settings file as the program names it in its notices."""
        user = self.settings_folder.parts[-4]
        return f"C:\\users\\{user}\\AppData\\Local\\Redo-Velto\\settings.txt"

    def wait_window(self, timeout=60):
        """Window1's handle, once it is shown; fails when the program ends first or never shows it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.probe.find(TITLE, 500)
            if found["ok"]:
                return found["hwnd"]
            if self.program.poll() is not None:
                raise CaseFailure(f"Project1.exe ended with exit code {self.program.returncode} "
                                  f"before showing a window titled {TITLE!r}")
        raise CaseFailure(f"no window titled {TITLE!r} within {timeout} s")

    def wait_listening(self, timeout=30):
        deadline = time.monotonic() + timeout
        while not http.listening():
            if self.program.poll() is not None:
                raise CaseFailure(f"Project1.exe ended with exit code {self.program.returncode} "
                                  "before listening on port 80")
            if time.monotonic() > deadline:
                raise CaseFailure(f"nothing listens on port 80 {timeout} s after Window1 showed")
            time.sleep(0.02)

    def wait_exit(self, timeout=30):
        try:
            self.exit_code = self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure(f"Project1.exe still runs {timeout} s later") from None
        return self.exit_code

    def stop(self):
        """Ends everything this rig started, by process id, then the prefix's wineserver."""
        problems = []
        for end in (self._stop_probe, self._stop_program, self._stop_serial):
            try:
                end()
            except Exception as error:  # clean-up goes on; the first problem is reported
                problems.append(f"{end.__name__}: {error}")
        try:
            self.prefix.end_server()
        except Exception as error:
            problems.append(f"wineserver -k: {error}")
        return problems

    def _stop_probe(self):
        if self.probe is not None:
            self.probe.quit()

    def _stop_program(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait(10)

    def _stop_serial(self):
        if self.serial is not None:
            self.serial.close()

    def diagnose(self):
        """What a failure report shows besides the case's own message."""
        lines = []
        if self.program is not None:
            code = self.program.poll()
            lines.append("Project1.exe: " + ("running" if code is None else f"exit code {code}"))
        if self.probe is not None and self.probe.process.poll() is None:
            try:
                boxes = self.probe.boxes()
                lines.append("boxes shown: " + (", ".join(
                    f"{box['caption']!r}: {box['text']!r}" for box in boxes) or "none"))
            except CaseFailure as error:
                lines.append(f"boxes: {error}")
        if self.serial is not None:
            lines.append(f"serial bytes: {self.serial.data()!r}")
        self.screenshot(self.casedir / "screen.png")
        lines.append(f"screenshot and logs: {self.casedir}")
        return lines

    def screenshot(self, path):
        shot = subprocess.run(
            f"xwd -root -silent -display :{self.prefix.display} | convert xwd:- png:{path}",
            shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return shot.returncode == 0

    # Page files on drive C.
    def page_path(self, letter):
        return self.prefix.drive_c / letter

    # Window1 and its controls.
    def control(self, control_id):
        found = self.probe.item(self.main, control_id)
        if found is None:
            raise CaseFailure(f"Window1 has no control {control_id}")
        return found

    def hwnd(self, control_id):
        return self.control(control_id)["hwnd"]

    def text(self, control_id, timeout=60):
        """The control's text, once Window1's thread answers: right after a long pause (or while
        a box is being made) the thread may not take messages for a while, and a read it did not
        answer says nothing of the text. `timeout` only stops a case whose window hangs."""
        deadline = time.monotonic() + timeout
        unanswered = 0
        while True:
            found = self.control(control_id)
            if found["answered"]:
                if unanswered:
                    print(f"control {control_id}: read once Window1's thread answered, after "
                          f"{unanswered} reads it did not answer", flush=True)
                return found["text"]
            unanswered += 1
            if time.monotonic() > deadline:
                raise CaseFailure(f"Window1's thread did not answer a read of control {control_id} "
                                  f"within {timeout} s")
            time.sleep(0.02)

    def set_text(self, control_id, text):
        self.probe.set_text(self.hwnd(control_id), text)

    def enabled(self, control_id):
        return self.control(control_id)["enabled"]

    def press(self, control_id):
        """Clicks a button (BM_CLICK), without waiting for what the click starts."""
        self.probe.click(self.hwnd(control_id))

    def command(self, command_id, code=0):
        """Posts WM_COMMAND to Window1, as a menu item (code 0) or an accelerator (code 1) does."""
        self.probe.post(self.main, WM_COMMAND, (code << 16) | command_id, 0)

    def focus_id(self):
        """The identifier of the control with the focus (0 for Window1 itself, None for none)."""
        focus = self.probe.focus(self.main)
        return None if focus is None else focus["id"]

    def wait_focus(self, control_id, timeout=30):
        """Waits until the focus is on `control_id` (keys are handled by the program's own loop)."""
        deadline = time.monotonic() + timeout
        while True:
            focus = self.focus_id()
            if focus == control_id:
                return
            if time.monotonic() > deadline:
                raise CaseFailure(f"focus: wanted on control {control_id}, it is on {focus}")
            time.sleep(0.01)

    def fields(self):
        """The five number fields: line, step delay, X, Y, Z."""
        return [self.text(i) for i in (INPUT_LINIE, EDIT4, EDIT1, EDIT2, EDIT3)]

    def link_buttons(self):
        """The enabled states of ">" (1002), "Test port" (1003) and "!" (1001)."""
        return {i: self.enabled(i) for i in (BTN_SET_COM, BTN_TEST, BTN_STOP_COM)}

    def wait_buttons(self, connected, what, timeout=30):
        """Waits until the buttons show the link state (a press is handled by the program's loop)."""
        deadline = time.monotonic() + timeout
        while self.link_buttons() != {BTN_SET_COM: not connected, BTN_TEST: connected,
                                      BTN_STOP_COM: connected}:
            if time.monotonic() > deadline:
                self.expect_link_buttons(connected, what)
            time.sleep(0.01)

    def close_link(self):
        """The window's "!": closes the serial link."""
        self.press(BTN_STOP_COM)

    def expect_link_buttons(self, connected, what):
        wanted = {BTN_SET_COM: not connected, BTN_TEST: connected, BTN_STOP_COM: connected}
        expect_equal(self.link_buttons(), wanted, f"{what}: enabled states of 1002, 1003, 1001")

    def pause_clock(self):
        """Times steps' pauses in the program's own thread, from the boxes' ends and starts."""
        from lib.box_clock import BoxClock
        return BoxClock(self.probe, self.main)

    def replug_serial(self, log_name):
        """A new serial pair where the unplugged one was: the device plugged back in."""
        self.serial = SerialPair(self.rundir / "com1", self.casedir / log_name)

    # Boxes.
    def owned_by_window(self, box):
        """Whether the box is one of Window1's own (it disables the window), not a step's."""
        return box["owner"] == self.main

    def answer(self, caption, timeout_ms=BOX_MS):
        return self.probe.answer(caption, timeout_ms)

    def box_up(self, caption, timeout_ms=BOX_MS):
        """A shown box with that caption, not answered; None when none came in time."""
        return self.probe.box(caption, timeout_ms)

    def close_box(self, box):
        self.probe.close_box(box["hwnd"])

    def give_ok(self, box, timeout_ms=10_000):
        """Closes the box as a click on its OK does, by a queued WM_COMMAND IDOK that the box's
        own loop dispatches; whether it went within `timeout_ms`. The probe's "press" sends
        BM_CLICK from another thread instead, which the box handles while its loop waits for a
        message; Wine's dialog loop then takes the next queued message, sees the dialog ended and
        drops it. Under traffic that message can be a socket event: a lost FD_ACCEPT is never
        posted again (no accept() re-arms it), and the server stops accepting for good."""
        self.probe.post(box["hwnd"], WM_COMMAND, 1, 0)  # IDOK
        return self.probe.gone(box["hwnd"], timeout_ms)

    def window_box_shown(self, caption):
        """Whether Window1 shows a box of its own with that caption."""
        box = self.probe.box(caption, 1000)
        return box is not None and self.owned_by_window(box)

    def window_works(self):
        """Whether Window1 takes input: no box of its own disables it."""
        return self.probe.info(self.main)["enabled"]

    def wait_box(self, matches, what, timeout=30):
        """The first shown box for which `matches(box)` holds, not answered; fails when none
        comes within `timeout` s."""
        deadline = time.monotonic() + timeout
        while True:
            for box in self.probe.boxes():
                if matches(box):
                    return box
            if time.monotonic() > deadline:
                raise CaseFailure(f"no {what} within {timeout} s; boxes: {self.probe.boxes()}")
            time.sleep(0.02)

    def expect_no_boxes(self, what):
        boxes = self.probe.boxes()
        expect(not boxes, f"{what}: wanted no box, saw " +
               ", ".join(f"{b['caption']!r} ({b['text']!r})" for b in boxes))

    def open_link(self, name="COM1"):
        """Types the port name into inputCom and presses ">"; returns the box it gave, answered."""
        self.set_text(INPUT_COM, name)
        self.press(BTN_SET_COM)
        deadline = time.monotonic() + BOX_MS / 1000
        while time.monotonic() < deadline:
            for caption in ("SUCCES!", "Nasol :("):
                box = self.probe.box(caption, 10)
                if box is not None:
                    return self.answer(caption)
        raise CaseFailure(f"no \"SUCCES!\" or \"Nasol :(\" box after pressing \">\" with {name!r}; "
                          f"boxes: {self.probe.boxes()}")

    def expect_link_opened(self):
        box = self.open_link("COM1")
        expect_equal((box["caption"], box["text"], box["owner"]), ("SUCCES!", "SUCCES!", self.main),
                     "the box after opening COM1 (caption, text, owner)")

    def expect_step_box(self, box, k):
        expect_equal(box["owner"], 0, f"owner of the step box of step {k}")
