"""A serial port for the program: a socat pty pair, COM1 on one end, a timed byte reader on the other."""

import os
import select
import subprocess
import termios
import threading
import time

from lib.expect import CaseFailure


class SerialPair:
    def __init__(self, link, log_path):
        """`link` is the path the prefix maps COM1 to; the reader's end is `link`-peer."""
        self.link = str(link)
        self.peer = self.link + "-peer"
        for path in (self.link, self.peer):
            if os.path.lexists(path):
                os.unlink(path)
        with open(log_path, "ab") as log:
            self.socat = subprocess.Popen(
                ["socat", f"pty,raw,echo=0,link={self.link}", f"pty,raw,echo=0,link={self.peer}"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        deadline = time.monotonic() + 10
        while not (os.path.exists(self.link) and os.path.exists(self.peer)):
            if self.socat.poll() is not None or time.monotonic() > deadline:
                raise CaseFailure(f"socat made no pty pair at {self.link} (see {log_path})")
            time.sleep(0.01)
        # Holding the program's end open keeps the pair up while the program closes and reopens
        # the port: socat ends its transfer when the last opener of a pty hangs up.
        self._holder = os.open(self.link, os.O_RDWR | os.O_NOCTTY)
        self._reader = os.open(self.peer, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        self._bytes = []  # (time.monotonic(), byte value) per byte, in arrival order
        self._arrived = threading.Condition()
        self._forward = None  # also hands every byte read to this, in the reader's thread
        self._stop = False
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._stop:
            ready, _, _ = select.select([self._reader], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self._reader, 4096)
            except BlockingIOError:
                continue
            except OSError:
                return
            now = time.monotonic()
            with self._arrived:
                self._bytes.extend((now, value) for value in data)
                self._arrived.notify_all()
                forward = self._forward
            if forward is not None:
                forward(data)

    def forward_to(self, receiver):
        """Hands every byte read from now on to `receiver(data)` as well."""
        with self._arrived:
            self._forward = receiver

    def hold_off(self, stopped):
        """Stops (or resumes) the output of the program's end, as hardware flow control or XOFF
        holds a port off: the program's writes then wait for room that never comes."""
        termios.tcflow(self._holder, termios.TCOOFF if stopped else termios.TCOON)

    def count(self):
        with self._arrived:
            return len(self._bytes)

    def data(self):
        with self._arrived:
            return bytes(value for _, value in self._bytes)

    def times(self):
        with self._arrived:
            return [moment for moment, _ in self._bytes]

    def wait_count(self, count, timeout):
        """Waits until `count` bytes have arrived; false when they did not within `timeout` s."""
        deadline = time.monotonic() + timeout
        with self._arrived:
            while len(self._bytes) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._arrived.wait(left)
            return True

    def close(self):
        self._stop = True
        self._thread.join(2)
        for fd in (self._reader, self._holder):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.socat.poll() is None:
            self.socat.terminate()
            try:
                self.socat.wait(5)
            except subprocess.TimeoutExpired:
                self.socat.kill()
                self.socat.wait()
