"""An operator on a thread of its own: closes every "nDebug" box as it comes, while the case drives
the program from elsewhere (a browser), and checks each step's serial byte against its box.

The probe takes one command at a time, so whoever else calls it while the answerer runs holds
`lock` around the call.

A box is closed with the rig's give_ok (see Rig.give_ok for why, under Wine, not as "press" does).
"""

import threading

from lib.expect import CaseFailure
from lib.moves import TRACE

CAPTION = "nDebug"
BYTE_WAIT = 10.0  # s for a step's byte to reach the pty after its box closed: normally < 0.1 s
CLOSE_MS = 10_000  # for a box to go once OK is given: normally some 10 ms


class TraceAnswerer:
    def __init__(self, rig):
        self.rig = rig
        self.lock = threading.Lock()
        self.base = rig.serial.count()  # box k answered is followed by serial byte base + k
        self.texts = []  # the text of every box answered, in order
        self.failure = None
        self._hold_at = None
        self._dropped = False  # the held box is not to be answered: the program closed it
        self._held = threading.Event()
        self._go = threading.Event()
        self._stop = threading.Event()
        self._answered = threading.Condition()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            while not self._stop.is_set():
                with self.lock:
                    box = self.rig.box_up(CAPTION, 100)
                if box is None:
                    continue
                if len(self.texts) == self._hold_at:
                    self._held.set()
                    while not (self._go.wait(0.05) or self._stop.is_set()):
                        pass
                    if self._stop.is_set():
                        return
                    if self._dropped:
                        # The program closed the held box itself (Stop): it had no step.
                        self._dropped = False
                        continue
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
            closed = self.rig.give_ok(box)
        if not closed:
            raise CaseFailure(f"box {k} was still open {CLOSE_MS} ms after OK")
        if early:
            raise CaseFailure(f"{early} serial byte(s) came before box {k} was closed")
        with self._answered:
            self.texts.append(box["text"])
            self._answered.notify_all()
        if not self.rig.serial.wait_count(sent + 1, BYTE_WAIT):
            raise CaseFailure(f"no serial byte within {BYTE_WAIT} s after box {k} was closed")
        byte = self.rig.serial.data()[sent:sent + 1].decode("latin-1")
        if str(TRACE.get(byte)) != box["text"]:
            raise CaseFailure(f"box {k} said {box['text']!r} but the step's byte is {byte!r}")

    def check(self):
        """Raises the answerer's failure, if it has one."""
        if self.failure is not None:
            raise CaseFailure(self.failure)

    def wait_answered(self, count, timeout=BYTE_WAIT):
        """Waits until `count` boxes have been answered and their bytes have come; false when
        they did not within `timeout` s. The program may answer a request before the probe has
        seen its last box go, and the pty hands bytes on a little later."""
        with self._answered:
            if not self._answered.wait_for(lambda: len(self.texts) >= count, timeout):
                return False
        return self.rig.serial.wait_count(self.base + count, timeout)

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

    def drop_held(self):
        """Goes on past the held box without answering it: the program has closed it itself
        (Stop ends the move at the box that is up), so neither its OK nor its byte will come."""
        self._dropped = True
        self.release()

    def stop(self):
        self._stop.set()
        self._thread.join(10)
