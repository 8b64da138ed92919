"""The harness side of the probe (tools/probe): one command line out, one JSON answer line back."""

import json
import queue
import subprocess
import threading

from lib.expect import CaseFailure

WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
WM_CLOSE = 0x0010
SC_CLOSE = 0xF060


def _escape(word):
    return (str(word).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


class Probe:
    def __init__(self, prefix, exe, log_name="probe.log"):
        self.process = prefix.start(exe, log_name=log_name, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE)
        self._answers = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.transcript = []  # (command, answer) of every call, for failure reports

    def _read(self):
        for line in self.process.stdout:
            self._answers.put(line.decode("latin-1"))
        self._answers.put(None)

    def call(self, *words, timeout=30.0):
        """Sends one command; returns its answer (a dict with "ok"). The probe bounds its own waits;
        `timeout` only guards against a probe that stopped answering."""
        line = "\t".join(_escape(word) for word in words) + "\n"
        try:
            self.process.stdin.write(line.encode("latin-1"))
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError) as error:
            raise CaseFailure(f"the probe has ended ({error}); command {words!r}") from error
        try:
            answer = self._answers.get(timeout=timeout)
        except queue.Empty:
            raise CaseFailure(f"the probe gave no answer to {words!r} within {timeout} s") from None
        if answer is None:
            raise CaseFailure(f"the probe ended while answering {words!r}")
        result = json.loads(answer)
        self.transcript.append((words, result))
        return result

    def check(self, *words, timeout=30.0):
        """Like call, but a failed command fails the case."""
        result = self.call(*words, timeout=timeout)
        if not result["ok"]:
            raise CaseFailure(f"probe command {words!r} failed: {result.get('error')}")
        return result

    # Windows and controls.
    def find(self, title, timeout_ms):
        return self.call("find", title, int(timeout_ms))

    def count(self, title):
        """How many shown top-level windows have that title."""
        return self.check("count", title)["count"]

    def info(self, hwnd):
        return self.check("info", hwnd)

    def item(self, hwnd, control_id):
        """The control with that identifier (GetDlgItem), or None when there is none."""
        result = self.call("item", hwnd, control_id)
        return result if result["ok"] else None

    def children(self, hwnd):
        return self.check("children", hwnd)["children"]

    def font(self, hwnd):
        """The LOGFONT fields of the font a window draws with (read in the window's own process),
        or None when it could not be read."""
        return self.check("font", hwnd)["font"]

    def set_text(self, hwnd, text):
        self.check("settext", hwnd, text)

    def click(self, hwnd):
        self.check("click", hwnd)

    def post(self, hwnd, message, wparam=0, lparam=0):
        self.check("post", hwnd, message, wparam, lparam)

    def focus(self, hwnd):
        """The window that has the keyboard focus in `hwnd`'s thread, or None."""
        return self.check("focus", hwnd)["focus"]

    def set_focus(self, hwnd):
        self.check("setfocus", hwnd)

    def activate(self, hwnd):
        self.check("activate", hwnd)

    def key(self, chord):
        """Real keyboard input to the active window, e.g. "tab", "shift+tab", "f1"."""
        self.check("key", chord)

    def gone(self, hwnd, timeout_ms):
        return self.call("gone", hwnd, int(timeout_ms))["ok"]

    # Message boxes.
    def box(self, caption, timeout_ms):
        """A shown box with that caption, not answered; None when none came in time."""
        result = self.call("box", caption, int(timeout_ms))
        return result if result["ok"] else None

    def answer(self, caption, timeout_ms):
        """Waits for the box, reads it and presses its OK button; fails when none comes."""
        result = self.call("answer", caption, int(timeout_ms), timeout=timeout_ms / 1000 + 30)
        if not result["ok"]:
            raise CaseFailure(f"no box captioned {caption!r} within {timeout_ms} ms; "
                              f"boxes shown: {self.boxes()}")
        if not result["closed"]:
            raise CaseFailure(f"the box {caption!r} did not close when its OK button was pressed")
        return result

    def close_box(self, hwnd):
        """Presses OK on the box `hwnd`."""
        return self.check("press", hwnd)

    def boxes(self):
        return self.check("boxes")["boxes"]

    def screen(self):
        return self.check("screen")

    def click_close_box(self, hwnd):
        """Clicks the close box in the caption of `hwnd` with the mouse."""
        return self.check("closebox", hwnd)

    # Files held open as another program would.
    def hold(self, path, share_mode=0):
        """Opens the file at the Windows path for reading with `share_mode` (0: no sharing) and
        keeps it open until unhold."""
        self.check("hold", path, share_mode)

    def unhold(self, path):
        self.check("unhold", path)

    def quit(self):
        if self.process.poll() is None:
            try:
                self.call("quit", timeout=5)
            except CaseFailure:
                pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
