"""A client of the window's routes, as the panel uses them: the state answer's box and window,
closing the box up by its serial number, and a hold-to-run thread that renews the lease."""

import json
import threading
import time

from lib.expect import CaseFailure
from lib.http import Exchange

RENEW_S = 0.1  # how often a holder renews the lease (the program keeps it 400 ms)

# The headers a browser sends with a request a page of another origin makes.
CROSS_SITE = b"Origin: http://127.0.0.2:8000\r\nSec-Fetch-Site: cross-site\r\n"


def request(path, headers=b""):
    return b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + b"\r\n"


class Answer:
    """A whole answer: the status code, the body's JSON (None when it is none) and the bytes."""

    def __init__(self, exchange):
        self.data = exchange.data
        head, _, body = self.data.partition(b"\r\n\r\n")
        status = head.split(b"\r\n", 1)[0].split(b" ")
        self.status = int(status[1]) if len(status) > 1 and status[1].isdigit() else None
        try:
            self.json = json.loads(body) if body else None
        except ValueError:
            self.json = None

    def __repr__(self):
        return f"<{self.status}: {self.data[-200:]!r}>"


def call(path, headers=b"", timeout=20.0):
    return Answer(Exchange(request(path, headers)).wait(timeout))


def state():
    answer = call("/q")
    if not answer.data.startswith(b"HTTP/1.1 200 ") or answer.json is None:
        raise CaseFailure(f"the state answer: {answer!r}")
    return answer.json


def wait_box(matches, what, timeout=30.0):
    """The state answer's box once `matches(box)` holds for it (a dict, never None)."""
    deadline = time.monotonic() + timeout
    seen = None
    while time.monotonic() < deadline:
        seen = state()["box"]
        if seen is not None and matches(seen):
            return seen
        time.sleep(0.01)
    raise CaseFailure(f"no {what} within {timeout} s; the box up: {seen}")


def close(serial):
    """Closes the box numbered `serial`, as its OK does; the answer."""
    return call(f"/k?{serial}")


class Holder:
    """Holds Hold to run: renews the lease every RENEW_S until released, as the hold `token`."""

    _tokens = iter(range(1000, 2 ** 32))

    def __init__(self):
        self.token = next(self._tokens)
        self.renewals = 0
        self.failures = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            answer = call(f"/g?{self.token}")
            if answer.status != 200:
                self.failures.append(answer)
            self.renewals += 1
            self._stop.wait(RENEW_S)

    def release(self):
        """Stops renewing, then sends the release; the time it was sent (time.monotonic()). The
        release's answer, the state as the program took it, is kept as `released`."""
        self._stop.set()
        self._thread.join(5)
        released_at = time.monotonic()
        answer = call(f"/n?{self.token}")
        if answer.status != 200:
            raise CaseFailure(f"the release was answered {answer!r}")
        self.released = answer.json
        return released_at
