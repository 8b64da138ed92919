"""An Xvfb display for the run, on the first free one of :90 to :99 (RV_E2E_DISPLAYS, e.g. "60-69",
names another range).

The server runs with -noreset: by default an X server resets whenever its last client goes, which
here is the end of every case (its wineserver ends), and each reset compiles the keyboard map
again with xkbcomp; on a busy machine that compile can fail, and a keyboard that cannot be set up
ends the server ("Failed to activate virtual core keyboard"), so every later case's window
failed to open. One keyboard map, made and checked at the start, serves the whole run."""

import os
import subprocess
import time


def _displays():
    first, _, last = os.environ.get("RV_E2E_DISPLAYS", "90-99").partition("-")
    return range(int(first), int(last or first) + 1)


DISPLAYS = _displays()  # the displays this harness may use; others belong to other people


class Xvfb:
    def __init__(self, log_path, displays=DISPLAYS):
        self.log_path = log_path
        self.displays = displays
        self.process = None
        self.display = None

    def start(self):
        for display in self.displays:
            if os.path.exists(f"/tmp/.X{display}-lock"):
                continue
            with open(self.log_path, "ab") as log:
                process = subprocess.Popen(
                    ["Xvfb", f":{display}", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     "-noreset"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            socket = f"/tmp/.X11-unix/X{display}"
            deadline = time.monotonic() + 15
            while process.poll() is None and time.monotonic() < deadline:
                if os.path.exists(socket) and self._answers(display):
                    self.process, self.display = process, display
                    return display
                time.sleep(0.05)
            if process.poll() is None:
                process.kill()
            process.wait()
        raise RuntimeError(f"no free X display among :{self.displays[0]} to :{self.displays[-1]} "
                           f"(see {self.log_path})")

    @staticmethod
    def _answers(display):
        probe = subprocess.run(["xdpyinfo", "-display", f":{display}"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL) if _have("xdpyinfo") else None
        return probe is None or probe.returncode == 0

    def ended(self):
        """What the log says when the server has gone since it started, else None."""
        if self.process is None or self.process.poll() is None:
            return None
        with open(self.log_path, "rb") as log:
            tail = log.read()[-600:].decode(errors="replace").strip()
        return f"Xvfb :{self.display} ended with {self.process.returncode}: {tail}"

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def _have(program):
    return any(os.access(os.path.join(d, program), os.X_OK)
               for d in os.environ.get("PATH", "").split(os.pathsep))
