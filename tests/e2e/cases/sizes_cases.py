"""Requests past the 1024-byte buffer and pages far past any socket buffer arrive whole, also to
clients that read slowly while the page changes under them."""

import socket
import threading
import time

from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect_bytes
from lib.http import PORT, expect_answer, get, line
from lib.pages import response


@case("window", "server", "commands", programs=BOTH)
def long_requests(rig):
    rig.start()
    # A browser's request passes 1024 bytes once it carries cookies or a long URL.
    request = (b"GET /c HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + b"k=" + b"v" * 3000 +
               b"\r\nUser-Agent: e2e\r\n\r\n")
    assert len(request) > 3000
    for attempt in range(20):
        expect_answer(get(request), rig.page("c"), f"a {len(request)}-byte request, try {attempt}")


@case("window", "server", "commands", programs=BOTH)
def one_mebibyte_page(rig):
    body = bytes(range(256)) * 4096
    page = response(body, content_type="application/octet-stream")
    rig.set_page("a", page)
    rig.start()
    for attempt in range(3):
        expect_answer(get(b"GET / HTTP/1.1\r\n\r\n", timeout=60), page,
                      f"a page of {len(page)} bytes, try {attempt}")


SETTLED_S = 2.2  # a page's times must be 2 s old before the program answers from its copy
SLOW_READERS = 4


class SlowReader:
    """A client with a small receive window that reads its answer 1 KiB at a time, 10 ms apart:
    a page of 130 KB takes it over a second, so the program's answer waits for room many times."""

    def __init__(self, request):
        self.data = b""
        self.end = None
        self.started = threading.Event()  # set once the first bytes have come
        self._thread = threading.Thread(target=self._run, args=(request,), daemon=True)
        self._thread.start()

    def _run(self, request):
        chunks = []
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as client:
                client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                client.settimeout(20)
                client.connect(("127.0.0.1", PORT))
                client.sendall(request)
                while True:
                    chunk = client.recv(1024)
                    if not chunk:
                        self.end = "eof"
                        break
                    chunks.append(chunk)
                    self.started.set()
                    time.sleep(0.010)
        except OSError as error:
            self.end = f"{type(error).__name__}: {error}"
        finally:
            self.data = b"".join(chunks)
            self.started.set()

    def wait(self, timeout):
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise CaseFailure(f"a slow reader had {len(self.data)} bytes after {timeout} s")
        return self


@case("window", "server", "commands", programs=BOTH)
def slow_readers_of_the_panel_page(rig):
    panel = rig.write_built_pages()["a"]
    rig.start()
    time.sleep(SETTLED_S)  # then the next answer's read is kept as the page's copy
    for attempt in range(2):
        expect_answer(get(line("GET / HTTP/1.1")), panel, f"the panel page, answer {attempt}")
    readers = [SlowReader(line("GET / HTTP/1.1")) for _ in range(SLOW_READERS)]
    for reader in readers:
        if not reader.started.wait(20):
            raise CaseFailure("a slow reader got no byte of the panel page within 20 s")
    # The file changes while every one of them is still reading the answer from the old copy.
    changed = response(b"<html>the panel page, changed while it was being read</html>")
    rig.set_page("a", changed)
    expect_answer(get(line("GET / HTTP/1.1")), changed, "the panel page changed under slow readers")
    for k, reader in enumerate(readers):
        reader.wait(60)
        expect_bytes(reader.data, panel, f"slow reader {k}: the panel page")
        if reader.end != "eof":
            raise CaseFailure(f"slow reader {k} ended with {reader.end}, not an orderly close")
    expect_answer(get(line("GET / HTTP/1.1")), changed, "the changed page afterwards")
