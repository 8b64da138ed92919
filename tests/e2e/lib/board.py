"""The simulated board at the far end of the serial link: firmware/sim's board_relay running the
built firmware, fed the bytes the program writes, reporting each step its pins make."""

import os
import subprocess
import threading
from pathlib import Path

from lib.expect import CaseFailure

BOARD_DIR = Path(os.environ.get("RV_BOARD_DIR",
                                Path(__file__).resolve().parents[3] / "build" / "firmware"))


class BoardRelay:
    def __init__(self, log_path):
        relay, image = BOARD_DIR / "board_relay", BOARD_DIR / "board" / "board.elf"
        for path in (relay, image):
            if not path.is_file():
                raise CaseFailure(f"{path} is missing: build it with scripts/build.sh native")
        self._log = open(log_path, "ab")
        self.process = subprocess.Popen([str(relay), str(image)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self._log)
        self._lines = []
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        if not self._ready.wait(30):
            raise CaseFailure(f"board_relay did not start (see {log_path})")

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode().strip()
            self._log.write(raw)
            self._lines.append(line)
            if line == "ready":
                self._ready.set()

    def write(self, data):
        """Hands bytes to the board's UART; called from the serial pty's reader thread."""
        try:
            self.process.stdin.write(data)
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass  # the relay has ended: finish() reports it

    def finish(self, timeout=60):
        """Ends the input and returns (step codes in order, counts, timings) once the board has
        handled every byte."""
        self.process.stdin.close()
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise CaseFailure(f"board_relay still running {timeout} s after the end of input")
        self._thread.join(5)
        self._log.close()
        if code != 0:
            raise CaseFailure(f"board_relay ended with exit code {code}")
        steps = "".join(line.split()[1] for line in self._lines if line.startswith("step "))
        counts = timings = None
        for line in self._lines:
            words = line.split()
            if words[:1] == ["counts"]:
                counts = {"made": dict(zip("BADC", map(int, words[2:6]))),
                          "refused": dict(zip("BADC", map(int, words[7:11]))),
                          "unknown": int(words[12]), "lost": int(words[14]),
                          "garbled": int(words[16])}
            if words[:1] == ["timings"]:
                timings = dict(zip(words[1::2], map(int, words[2::2])))
        if counts is None or timings is None:
            raise CaseFailure("board_relay gave no counts or timings")
        return steps, counts, timings

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
