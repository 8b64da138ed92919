"""An operator on a thread of its own: closes every "nDebug" box as it comes, while the case drives
the program from elsewhere (a browser), and checks each step's serial byte against its box.

The probe takes one command at a time, so whoever else calls it while the answerer runs holds
`lock` around the call.

A box is closed the way a click on its OK button closes it: by a queued WM_COMMAND IDOK that the
box's own loop dispatches. The probe's "press" sends BM_CLICK from another thread instead, which
the box handles while its loop waits for a message; Wine's dialog loop then takes the next
queued message, sees the dialog ended and drops it. Under traffic that message can be a socket
event: a lost FD_ACCEPT is never posted again (no accept() re-arms it), and the server stops
accepting for good.
"""

import threading

from lib.expect import CaseFailure
from lib.moves import TRACE
from lib.probe import WM_COMMAND

CAPTION = "nDebug"
BYTE_WAIT = 10.0  # s for a step's byte to reach the pty after its box closed: normally < 0.1 s
CLOSE_MS = 10_000  # for a box to go once OK is given: normally some 10 ms
IDOK = 1


class TraceAnswerer:
    def __init__(self, rig):
        self.rig = rig
        self.lock = threading.Lock()
        self.base = rig.serial.count()  # box k answered is followed by serial byte base + k
        self.texts = []  # the text of every box answered, in order
        self.failure = None
        self._hold_at = None
        self._held = threading.Event()
        self._go = threading.Event()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            while not self._stop.is_set():
                with self.lock:
                    box = self.rig.probe.box(CAPTION, 100)
                if box is None:
                    continue
                if len(self.texts) == self._hold_at:
                    self._held.set()
                    while not (self._go.wait(0.05) or self._stop.is_set()):
                        pass
                    if self._stop.is_set():
                        return
                self._answer(box)
        except Exception as error:  # reported to the case by check()
            self.failure = f"trace answerer: {error}"

    def _answer(self, box):
        k = len(self.texts)
        sent = self.base + k
        if box["text"] not in {str(n) for n in TRACE.values()}:
            raise CaseFailure(f"box {k} says {box['text']!r}, not a step's number")
        with self.lock:
            early = self.rig.serial.count() - sent
            self.rig.probe.post(box["hwnd"], WM_COMMAND, IDOK, 0)
            closed = self.rig.probe.gone(box["hwnd"], CLOSE_MS)
        if not closed:
            raise CaseFailure(f"box {k} was still open {CLOSE_MS} ms after OK")
        if early:
            raise CaseFailure(f"{early} serial byte(s) came before box {k} was closed")
        self.texts.append(box["text"])
        if not self.rig.serial.wait_count(sent + 1, BYTE_WAIT):
            raise CaseFailure(f"no serial byte within {BYTE_WAIT} s after box {k} was closed")
        byte = self.rig.serial.data()[sent:sent + 1].decode("latin-1")
        if str(TRACE.get(byte)) != box["text"]:
            raise CaseFailure(f"box {k} said {box['text']!r} but the step's byte is {byte!r}")

    def check(self):
        """Raises the answerer's failure, if it has one."""
        if self.failure is not None:
            raise CaseFailure(self.failure)

    def hold_at(self, count):
        """Leaves box number `count` (counting every box answered from 0) open until release()."""
        self._held.clear()
        self._go.clear()
        self._hold_at = count

    def wait_held(self, timeout):
        """Waits until the held box has come; fails when it did not within `timeout` s."""
        if not self._held.wait(timeout):
            self.check()
            raise CaseFailure(f"box {self._hold_at} did not come within {timeout} s "
                              f"({len(self.texts)} answered)")

    def release(self):
        self._hold_at = None
        self._go.set()

    def stop(self):
        self._stop.set()
        self._thread.join(10)
