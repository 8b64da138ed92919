"""HTTP clients that see the exact bytes on the wire: raw sockets on threads, and curl."""

import errno
import socket
import subprocess
import threading
import time

from lib.expect import CaseFailure

PORT = 80


class Exchange:
    """One connection: connects, sends the request and reads until the server closes.

    It runs on its own thread, so a case can answer the trace boxes of a move while the client
    waits. `end` tells how the connection ended: "eof" (closed in order), "reset", "timeout" or
    "refused".
    """

    def __init__(self, request, half_close=False, read_timeout=120.0, host="127.0.0.1"):
        self.request = request
        self.data = b""
        self.end = None
        self.error = None
        self.connected_at = None
        self.local_port = None  # the client's port: names the connection in /proc/net/tcp
        self.sent_at = None  # when the whole request had been handed to the kernel
        self.first_byte_at = None  # time.monotonic() of the first answer byte
        self.ended_at = None
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(half_close, read_timeout, host),
                                        daemon=True)
        self._thread.start()

    def _run(self, half_close, read_timeout, host):
        chunks = []
        try:
            with socket.create_connection((host, PORT), timeout=10) as connection:
                self.connected_at = time.monotonic()
                self.local_port = connection.getsockname()[1]
                connection.settimeout(read_timeout)
                connection.sendall(self.request)
                self.sent_at = time.monotonic()
                if half_close:
                    connection.shutdown(socket.SHUT_WR)
                while True:
                    chunk = connection.recv(65536)
                    if not chunk:
                        self.end = "eof"
                        break
                    if self.first_byte_at is None:
                        self.first_byte_at = time.monotonic()
                    chunks.append(chunk)
        except ConnectionResetError as error:
            self.end, self.error = "reset", error
        except ConnectionRefusedError as error:
            self.end, self.error = "refused", error
        except socket.timeout as error:
            self.end, self.error = "timeout", error
        except OSError as error:
            self.end = "reset" if error.errno == errno.ECONNRESET else "error"
            self.error = error
        finally:
            self.data = b"".join(chunks)
            self.ended_at = time.monotonic()
            self._done.set()

    def done(self):
        return self._done.is_set()

    def wait(self, timeout=20.0):
        if not self._done.wait(timeout):
            raise CaseFailure(f"no end of the answer to {self.request[:80]!r} within {timeout} s "
                              f"({len(self.data)} bytes so far)")
        return self

    def __repr__(self):
        return f"<answer to {self.request[:60]!r}: {len(self.data)} bytes, {self.end}>"


def line(text):
    """A whole request whose request line is `text`, with the Host header a browser sends."""
    return text.encode() + b"\r\nHost: 127.0.0.1\r\n\r\n"


def get(request, timeout=20.0, **options):
    """Sends one request and waits for the whole answer."""
    return Exchange(request, **options).wait(timeout)


def expect_answer(exchange, wanted, what):
    """The connection ended in order (no reset) with exactly the bytes wanted."""
    from lib.expect import expect_bytes
    expect_bytes(exchange.data, wanted, what)
    if exchange.end != "eof":
        raise CaseFailure(f"{what}: the connection ended with {exchange.end} ({exchange.error}), "
                          f"not an orderly close, after {len(exchange.data)} bytes")


def expect_no_answer(exchange, what):
    """The server closed the connection in order without sending a byte."""
    if exchange.data or exchange.end != "eof":
        raise CaseFailure(f"{what}: wanted a close with no bytes, saw {len(exchange.data)} bytes "
                          f"({exchange.data[:120]!r}) and {exchange.end}")


def expect_refused(exchange, what):
    """A 403 Forbidden whose plain-text body gives the reason ("refused: ..."), closed in order."""
    head, _, body = exchange.data.partition(b"\r\n\r\n")
    if (not head.startswith(b"HTTP/1.1 403 Forbidden\r\n") or not body.startswith(b"refused: ")
            or exchange.end != "eof"):
        raise CaseFailure(f"{what}: wanted a 403 with its reason, saw {exchange.data[:200]!r} "
                          f"({exchange.end})")
    if b"\r\nConnection: close\r\n" not in head + b"\r\n":
        raise CaseFailure(f"{what}: the 403 does not say Connection: close: {head!r}")


def no_output_device_reason(value):
    """The program's reason for an output it has no device for (server/port_output.cpp)."""
    which = "output 0 (all off)" if value == 0 else f"output {value}"
    return (f"no output device: {which} was not switched "
            "(no parallel port driver or GPIO line is set up)")


def expect_no_output_device(exchange, value, what):
    """A 503 whose JSON body gives the reason output `value` was not switched, closed in order."""
    import json
    head, _, body = exchange.data.partition(b"\r\n\r\n")
    wanted = {"refused": no_output_device_reason(value)}
    try:
        seen = json.loads(body)
    except ValueError:
        seen = None
    if (not head.startswith(b"HTTP/1.1 503 Service Unavailable\r\n") or seen != wanted
            or exchange.end != "eof"):
        raise CaseFailure(f"{what}: wanted a 503 saying {wanted}, saw {exchange.data[:300]!r} "
                          f"({exchange.end})")


class Curl:
    """GET with curl, as a browser would, on its own thread: the status code and the body."""

    def __init__(self, path, timeout=120):
        self.path = path
        self.status = None
        self.body = None
        self.failure = None
        self.ended_at = None
        self._done = threading.Event()
        threading.Thread(target=self._run, args=(timeout,), daemon=True).start()

    def _run(self, timeout):
        try:
            result = subprocess.run(
                ["curl", "-sS", "--max-time", str(timeout), "-o", "-", "-w", "\n%{http_code}",
                 f"http://127.0.0.1:{PORT}{self.path}"],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                timeout=timeout + 10)
            if result.returncode != 0:
                self.failure = f"curl failed ({result.returncode}): {result.stderr.decode()}"
            else:
                body, _, code = result.stdout.rpartition(b"\n")
                self.status, self.body = int(code), body
        except subprocess.TimeoutExpired:
            self.failure = "curl did not end"
        finally:
            self.ended_at = time.monotonic()
            self._done.set()

    def done(self):
        return self._done.is_set()

    def wait(self, timeout=20.0):
        if not self._done.wait(timeout):
            raise CaseFailure(f"curl {self.path}: no answer within {timeout} s")
        if self.failure:
            raise CaseFailure(f"curl {self.path}: {self.failure}")
        return self

    def __repr__(self):
        return f"<curl {self.path}: {self.status}, {self.body!r}>"


def body_of(page):
    """The body of a page file that is a whole HTTP response."""
    return page.partition(b"\r\n\r\n")[2]


def _tcp_table():
    with open("/proc/net/tcp") as lines:
        next(lines)
        return [line.split() for line in lines]


def wait_taken_in(exchange, timeout=20.0):
    """Waits until the server has received the request's bytes: its side of the connection
    (local port 80, remote the client's port) holds nothing unread. An event the program shows
    nowhere else, for a request it holds without answering yet."""
    deadline = time.monotonic() + timeout
    while exchange.sent_at is None:
        if exchange.done() or time.monotonic() > deadline:
            raise CaseFailure(f"{exchange!r}: not connected")
        time.sleep(0.005)
    wait_received(exchange.local_port, max(0.0, deadline - time.monotonic()))


def listening(port=PORT):
    """Whether a TCP socket listens on `port` in this network namespace."""
    wanted = f":{port:04X}"
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as lines:
                next(lines)
                for line in lines:
                    fields = line.split()
                    if fields[1].endswith(wanted) and fields[3] == "0A":
                        return True
        except FileNotFoundError:
            pass
    return False


def wait_received(client_port, timeout=20.0):
    """Like wait_taken_in, for a connection the case holds itself: waits until the server's side
    of the connection from `client_port` holds nothing unread."""
    deadline = time.monotonic() + timeout
    local, remote = f":{PORT:04X}", f":{client_port:04X}"
    while True:
        for fields in _tcp_table():
            if fields[1].endswith(local) and fields[2].endswith(remote):
                if int(fields[4].split(":")[1], 16) == 0:
                    return
        if time.monotonic() > deadline:
            raise CaseFailure(f"the server did not take in the bytes from port {client_port} "
                              f"within {timeout} s")
        time.sleep(0.005)


def accept_queue(port=PORT):
    """How many connections wait in the listener's accept queue (None when nothing listens)."""
    wanted = f":{port:04X}"
    for fields in _tcp_table():
        if fields[1].endswith(wanted) and fields[3] == "0A":
            return int(fields[4].split(":")[1], 16)
    return None
