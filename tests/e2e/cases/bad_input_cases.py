"""Bad input over real TCP: junk, oversized, split and joined requests. After each the program
still answers byte-exactly and holds no more descriptors or memory than before it."""

import collections
import json
import os
import random
import socket
import time

from lib import http
from lib.cases import BOTH, case
from lib.expect import expect, expect_bytes, expect_equal
from lib.footprint import check_after, start_with_baseline
from lib.http import (Exchange, expect_answer, expect_no_answer, expect_no_output_device, expect_refused, get,
                      wait_received)
from lib.moves import steps
from lib.origin_rules import head_ended, may_change, may_read_state
from lib.pages import READY, response

WORD = 2 ** 32


# The router as a model, independent of the program's code: what a request of these bytes gets.
def read_number(data, at):
    negative = at < len(data) and data[at] == ord("-")
    at += negative
    value = 0
    while at < len(data) and data[at] >= 0x30:
        value = (value * 10 + data[at] - 0x30) % WORD
        at += 1
    return (WORD - value) % WORD if negative else value


STATE = "the state answer"  # RouterModel.answer's word for it: its bytes depend on the registers
REFUSED = "refused"  # RouterModel.answer's word for a 403: its reason is the program's own
NO_OUTPUT = "no output device"  # a 503: an output switched where the program has no device
STATE_HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
SETUP = "a setup answer"  # the setup read, or a write's outcome: JSON whose status may say refused
WINDOW = "a window route's answer"  # the state answer, or a refusal with its reason
# Close the box up, hold, release, ">", "!", Stop, and a run naming its program: each answers
# with the state, or with a refusal that says why not.
WINDOW_ROUTES = b"kgnojti"


def expect_state_answer(exchange, line_number, what):
    """A whole state answer, closed in order, whose line number is the model's."""
    data = exchange.data
    expect(data.startswith(STATE_HEAD) and exchange.end == "eof",
           f"{what}: wanted a state answer, saw {data[:80]!r} ({exchange.end})")
    head, _, body = data.partition(b"\r\n\r\n")
    length = int(head[len(STATE_HEAD):].split(b"\r\n")[0])
    expect_equal(len(body), length, f"{what}: the state answer's body against its Content-Length")
    expect_equal(json.loads(body)["registers"]["line"], line_number,
                 f"{what}: the line number in the state answer")


def expect_setup_answer(exchange, what):
    """A whole JSON answer of the setup's routes, closed in order."""
    head, _, body = exchange.data.partition(b"\r\n\r\n")
    status = head.split(b"\r\n")[0]
    expect(status in (b"HTTP/1.1 200 OK", b"HTTP/1.1 400 Bad Request", b"HTTP/1.1 409 Conflict",
                      b"HTTP/1.1 500 Internal Server Error") and exchange.end == "eof",
           f"{what}: wanted a setup answer, saw {exchange.data[:80]!r} ({exchange.end})")
    expect(b"\r\nContent-Type: application/json\r\nContent-Length: %d\r\n" % len(body) in head + b"\r\n",
           f"{what}: the setup answer's head {head!r} against a body of {len(body)} bytes")
    expect("entries" in json.loads(body), f"{what}: the setup answer {body[:80]!r}")


def expect_window_answer(exchange, what):
    """A whole JSON answer of a window route, closed in order: the state answer once it acted, or
    a refusal that says why not."""
    head, _, body = exchange.data.partition(b"\r\n\r\n")
    status = head.split(b"\r\n")[0]
    expect(status in (b"HTTP/1.1 200 OK", b"HTTP/1.1 400 Bad Request", b"HTTP/1.1 409 Conflict")
           and exchange.end == "eof",
           f"{what}: wanted a window route's answer, saw {exchange.data[:80]!r} ({exchange.end})")
    expect(b"\r\nContent-Type: application/json\r\nContent-Length: %d\r\n" % len(body) in head + b"\r\n",
           f"{what}: the answer's head {head!r} against a body of {len(body)} bytes")
    answer = json.loads(body)
    expect(("registers" in answer) == (status == b"HTTP/1.1 200 OK") and
           ("refused" in answer) != (status == b"HTTP/1.1 200 OK"),
           f"{what}: the answer {body[:80]!r} to its status {status!r}")


class RouterModel:
    """PagePath, the line number register and the port writes, as requests change them. Valid for
    requests without "X", "Y" and "p=" keys: no move then steps, and nothing pauses."""

    def __init__(self, page="s", has_output_device=True):
        self.page = page
        self.line_number = 0
        self.port_writes = []
        self.has_output_device = has_output_device
        self.unswitched = None  # the output value of the latest request refused for no device

    def answer(self, request, page_bytes):
        """The bytes the request is answered with, None for a close with none, or REFUSED."""
        data = request[:1024]  # one receive, at most 1024 bytes; the rest is never looked at

        def at(n):
            return data[n] if n < len(data) else None

        # A refused request is answered 403 and touches nothing; one whose head is cut short
        # before its request line has even ended gets no answer at all.
        refusal = None if b"\r" not in data and not head_ended(data) else REFUSED
        if at(5) == ord("q"):
            return STATE if may_read_state(data) else refusal  # changes nothing, the page neither
        if at(5) == ord("v"):
            return SETUP if may_read_state(data) else refusal
        window = at(5) is not None and at(5) in WINDOW_ROUTES
        changes = window or at(5) in (ord("s"), ord("u")) or (
            at(5) == ord("?") and at(6) == ord("a") and at(9) in (ord("A"), ord("c"), ord("S")))
        if changes and not may_change(data):
            return refusal
        if at(5) == ord("u"):
            return SETUP  # a setup write, the page untouched
        if window:
            return WINDOW  # no box is up, no move runs: nothing for the route to wait on
        page = "a" if at(9) == ord("V") else self.page
        ready = False
        if at(5) == ord(" "):
            page = "a"
        elif at(5) == ord("c"):
            page = "c"
        elif at(5) == ord("x"):
            ready = True
        elif at(5) == ord("s"):
            whole_line = False
            for n in range(1, len(data)):
                if data[n] == ord("\r"):
                    whole_line = True
                    break
                if data[n] == ord("e") and n + 1 < len(data) and data[n + 1] == ord("="):
                    self.line_number = read_number(data, n + 2)
            if not whole_line:
                return None  # a cut request line: no answer, the page stays
            if self.line_number != 0:
                page = "s"  # a null move: no step, and the page that says it was made
        elif at(5) == ord("?") and at(6) == ord("a"):
            value = {ord("A"): 1, ord("c"): 2, ord("S"): 0}.get(at(9))
            if value is not None and not self.has_output_device:
                self.unswitched = value
                return NO_OUTPUT  # refused, the page untouched
            if value is not None:
                self.port_writes.append((888, value))
        self.page = page
        return (READY if ready else b"") + page_bytes[page]


def junk(rng):
    """One request of random bytes: printable, binary, or a real request with bytes flipped."""
    kind = rng.choice(("printable", "binary", "flipped", "short"))
    if kind == "short":
        data = bytearray(rng.randbytes(rng.randint(1, 12)))
    elif kind == "printable":
        data = bytearray(rng.choice(range(0x20, 0x7F)) for _ in range(rng.randint(1, 1500)))
        if rng.random() < 0.5:
            data[rng.randrange(len(data)):] = b"\r\n\r\n"
    elif kind == "binary":
        data = bytearray(rng.randbytes(rng.randint(1, 1500)))
    else:
        data = bytearray(b"GET /" + rng.choice((b"", b"c", b"x", b"q?abcV", b"?a12A", b"abcdV",
                                                b"u?k=workX&v=5", b"v?abV", b"k?12",
                                                b"g?77", b"n?77", b"j",
                                                b"s?e=1&Z9"))
                         + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        for _ in range(rng.randint(1, 4)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    return data


def motion_junk(data):
    """Junk whose byte 5 is "s", with its moves bounded: without "X", "Y" or "p" there is no step
    and no pause, whatever the line number becomes."""
    data = bytearray(b"GET /s" + data[6:] if len(data) > 6 else b"GET /s" + data)
    data[6:] = bytes(b for b in data[6:] if b not in b"XYp")
    return bytes(data)


@case("window", "server", "commands", programs=BOTH)
def random_and_binary_requests(rig):
    seed = int(os.environ.get("RV_E2E_SEED", time.time_ns() % 1_000_000))
    print(f"seed {seed} (RV_E2E_SEED={seed} replays it)", flush=True)
    rng = random.Random(seed)
    # Pages of some kilobytes, so that a page buffer kept per request would show in the memory.
    for letter in "acs":
        rig.set_page(letter, response(f"<p>page {letter}</p>".encode() * 400))
    baseline = start_with_baseline(rig)
    model = RouterModel(page="c", has_output_device=rig.has_output_device)
    pages = {letter: rig.page(letter) for letter in "acs"}
    outcomes = collections.Counter()
    for n in range(600):
        data = junk(rng)
        if n % 3 == 2:
            data = motion_junk(data)
        elif len(data) > 5 and data[5] == ord("s"):
            data[5] = ord("w")  # generic junk stays off the motion route
        elif len(data) > 5 and data[5] == ord("o"):
            data[5] = ord("p")  # and off ">", whose result box would wait for the operator
        request = bytes(data)
        wanted = model.answer(request, pages)
        exchange = get(request)
        what = f"junk request {n} of seed {seed}: {request[:40]!r}... ({len(request)} bytes)"
        if wanted is None:
            expect_no_answer(exchange, what)
        elif wanted is REFUSED:
            expect_refused(exchange, what)
        elif wanted is NO_OUTPUT:
            expect_no_output_device(exchange, model.unswitched, what)
        elif wanted is STATE:
            expect_state_answer(exchange, model.line_number, what)
        elif wanted is SETUP:
            expect_setup_answer(exchange, what)
        elif wanted is WINDOW:
            expect_window_answer(exchange, what)
        else:
            expect_answer(exchange, wanted, what)
        if wanted in (STATE, SETUP, REFUSED, WINDOW, NO_OUTPUT):
            outcomes[wanted] += 1
        else:
            outcomes["none" if wanted is None else ("x+" if wanted.startswith(READY) else "") +
                     model.page] += 1
        if n % 100 == 99:
            expect(rig.program.poll() is None, f"{rig.name} ended after {what}")
    print(f"answers to the junk: {dict(sorted(outcomes.items()))}, line number at the end "
          f"{model.line_number}, {len(model.port_writes)} port writes", flush=True)
    rig.expect_no_boxes(f"after the junk of seed {seed}")
    if rig.kind == "wine":  # the recording port library is Win32's; natively no output is bound
        log = rig.out32_log.read_text() if rig.out32_log.exists() else ""
        writes = [tuple(int(n) for n in row.split()) for row in log.splitlines() if row.strip()]
        expect_equal(writes, model.port_writes, f"port writes for the junk of seed {seed}")
    expect_answer(get(b"GET /favicon.ico HTTP/1.1\r\n\r\n"), pages[model.page],
                  f"the page the junk of seed {seed} left chosen")
    check_after(rig, baseline, f"600 junk requests of seed {seed}")


@case("window", "server", "commands", programs=BOTH)
def requests_of_64_kib(rig):
    baseline = start_with_baseline(rig)
    size = 64 * 1024
    header = b"GET /c HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: "
    padded = header + b"f" * (size - len(header) - 4) + b"\r\n\r\n"
    long_line = b"GET /s?" + b"a" * (size - 20) + b" HTTP/1.1\r\n\r\n"
    binary = b"GET /?" + random.Random(64).randbytes(size - 6)
    assert len(padded) == size and len(long_line) == size
    for attempt in range(3):
        expect_answer(get(padded), rig.page("c"), f"GET /c padded to 64 KiB, try {attempt}")
        expect_no_answer(get(long_line), f"a 64 KiB request line (no \"\\r\" in its first "
                                         f"1024 bytes), try {attempt}")
        expect_answer(get(binary), rig.page("c"), f"GET /? and 64 KiB of binary, try {attempt}")
    rig.expect_no_boxes("after the 64 KiB requests")
    check_after(rig, baseline, "64 KiB requests")


def split_exchange(first, second, pause):
    """Sends `first`, waits until `pause(connection, chunks)` returns (it may read the first answer
    bytes into `chunks`), sends `second` in a segment of its own, and reads the answer until the
    server closes. Returns the answer's bytes and how the connection ended."""
    connection = socket.create_connection(("127.0.0.1", http.PORT), timeout=20)
    chunks = []
    try:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection.sendall(first)
        pause(connection, chunks)
        connection.sendall(second)
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return b"".join(chunks), "eof"
            chunks.append(chunk)
    except ConnectionResetError:
        return b"".join(chunks), "reset"
    finally:
        connection.close()


def until_taken_in(connection, chunks):
    """The pause until the server has received the first segment (its side holds nothing
    unread), so the second cannot join it in one receive."""
    wait_received(connection.getsockname()[1])


def until_answered(connection, chunks):
    """The pause until the first answer byte has come."""
    chunks.append(connection.recv(65536))


@case("window", "server", "commands", programs=BOTH)
def split_and_joined_requests(rig):
    baseline = start_with_baseline(rig)
    pages = {letter: rig.page(letter) for letter in "acs"}
    # A request is one receive, never reassembled: the first segment alone is routed.
    rows = [
        (b"GET /c HT", b"TP/1.1\r\nHost: 127.0.0.1\r\n\r\n", until_taken_in, pages["c"],
         "GET /c split in its request line"),
        (b"GET", b" / HTTP/1.1\r\n\r\n", until_taken_in, pages["c"],
         "a first segment shorter than byte 5: no route, the current page"),
        (b"GET / HTTP/1.1\r\n", b"Host: 127.0.0.1\r\n\r\n", until_answered, pages["a"],
         "headers sent after the answer has begun"),
        (b"GET /s?e=1&p=0&X1", b"2&Y4 HTTP/1.1\r\n\r\n", until_taken_in, b"",
         "a motion request line cut by the segment: no answer, no move"),
    ]
    for first, second, pause, wanted, what in rows:
        data, end = split_exchange(first, second, pause)
        expect_bytes(data, wanted, what)
        expect_equal(end, "eof", f"{what}: how the connection ended")
    rig.expect_no_boxes("after the cut motion request")
    # The cut request's head has no end within its bytes: refused before a key was read.
    expect_equal(rig.text(1008), rig.unset, "Edit1 after the cut motion request")

    # Two requests in one segment: the first is the request, the second is never acted on.
    expect_answer(get(b"GET /c HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n"), pages["c"],
                  "GET /c and GET / in one segment")
    expect_answer(get(b"GET /favicon.ico HTTP/1.1\r\n\r\n"), pages["c"],
                  "the page after two requests in one segment: GET / chose nothing")
    move = Exchange(b"GET /s?e=2&p=0&X3 HTTP/1.1\r\n\r\nGET /s?e=3&p=0&X9 HTTP/1.1\r\n\r\n")
    rig.step_through(steps(0, 0, 3, 0), link_open=False, request=move)  # from where it stands
    expect_answer(move.wait(), pages["s"], "two motion requests in one segment")
    rig.expect_no_boxes("after two motion requests in one segment: only the first moved")
    # No request so far had a "Y" key, and the refused one took nothing back: Edit2 is unset.
    expect_equal(rig.fields(), ["2", "0", "3", rig.unset, rig.unset], "fields after them")
    check_after(rig, baseline, "split and joined requests")
