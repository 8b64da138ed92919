"""No request or client holds the window's thread: one pause per request, and clients that never
read their answers delay neither the window nor other clients. Each case prints its figures."""

import json
import socket
import statistics
import time

from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_equal
from lib.http import Exchange, expect_answer, line
from lib.pages import response
from lib.rig import EDIT4, INPUT_COM

# Every "p=" key reads a step delay (here bytes from "p" on count as digits, so each is large
# and capped at 10 s); the last one reads 0. 47 bytes.
REPEATED_PAUSES = b"GET /s?p=p=p=p=p=p=p=&e=0 HTTP/1.1\r\nHost: x\r\n\r\n"
assert len(REPEATED_PAUSES) == 47
PAUSE_CAP_S = 10.0

NON_READERS = 10
BIG_PAGE = response(b"<p>" + b"a" * (2 << 20) + b"</p>\n")  # far more than socket buffers hold
STALL_DROP_S = 10.0  # a client that takes nothing of its answer for this long is dropped
TCP_ESTABLISHED = 1  # tcpi_state in Linux's struct tcp_info


def timed(action):
    started = time.monotonic()
    value = action()
    return time.monotonic() - started, value


@case("window", "server", timeout=120, programs=BOTH)
def one_pause_per_request(rig):
    rig.start()
    exchange = Exchange(REPEATED_PAUSES)
    exchange.wait(120)
    held = exchange.ended_at - exchange.sent_at
    print(f"figure: the 47-byte request with seven p= keys answered after {held:.2f} s")
    expect_answer(exchange, rig.page("s"), "the answer to the request of repeated pauses")
    # One pause against two or more: halfway between them, so the machine's load cannot decide.
    expect(held < PAUSE_CAP_S * 1.5, f"the request held the thread {held:.1f} s: more than one "
                                     f"pause of at most {PAUSE_CAP_S} s")
    # The later keys still set the register and its field: the last one read 0.
    expect_equal(rig.text(EDIT4), "0", "the step delay field after the request")


def non_reader():
    """A client with a small receive window that sends a page request and never reads."""
    client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
    client.settimeout(10)
    client.connect(("127.0.0.1", 80))
    client.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    return client


def still_held(client):
    """Whether the client's connection is still open: no FIN, no reset yet."""
    return client.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] == TCP_ESTABLISHED


def wait_dropped(clients, timeout):
    """Waits until the program has ended every client's connection; a bound only for a case whose
    program never drops them."""
    deadline = time.monotonic() + timeout
    while any(still_held(c) for c in clients) and time.monotonic() < deadline:
        time.sleep(0.05)


def window_read_times(rig, reads):
    """How long each of `reads` WM_GETTEXT reads of Window1's port name field took, in s."""
    times = []
    for _ in range(reads):
        took, text = timed(lambda: rig.text(INPUT_COM))
        expect_equal(text, "COM1", "the port name field")
        times.append(took)
    return times


def page_request_time(rig):
    took, exchange = timed(lambda: Exchange(b"GET /c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").wait(60))
    expect_answer(exchange, rig.page("c"), "another client's page request")
    return took


def end_of(client, timeout):
    """How a non-reader's connection ends once it reads: "reset" or "eof", and the bytes it got."""
    client.settimeout(timeout)
    got = 0
    try:
        while True:
            chunk = client.recv(1 << 20)
            if not chunk:
                return "eof", got
            got += len(chunk)
    except ConnectionResetError:
        return "reset", got
    except socket.timeout:
        return "timeout", got
    finally:
        client.close()


# The window's thread never waits on a client: with ten clients that take nothing of a page far
# larger than the socket buffers, the window still answers and another client gets its page
# whole, long before the program may drop any of the ten for taking nothing (a thread stuck
# sending to one would go on only once it gave up on it). Then each is dropped with a reset, so a
# cut page never looks whole.
@case("window", "server", timeout=180,
      resets="a client that takes nothing of its answer for 10 s is dropped with a reset",
      programs=BOTH)
def clients_that_never_read(rig):
    rig.set_page("a", BIG_PAGE)
    rig.start()
    unloaded = window_read_times(rig, 20)
    unloaded_page = min(page_request_time(rig) for _ in range(5))

    clients = [non_reader() for _ in range(NON_READERS)]
    # Each has asked for the page and the program has started sending it: its first bytes are
    # in the client's receive buffer.
    for client in clients:
        client.settimeout(60)
        expect(len(client.recv(1, socket.MSG_PEEK)) == 1, "a non-reader got the page's first byte")
    sending_since = time.monotonic()
    loaded = window_read_times(rig, 20)
    loaded_page = max(page_request_time(rig) for _ in range(5))
    answered_after = time.monotonic() - sending_since
    print(f"figure: WM_GETTEXT answered in {statistics.median(unloaded) * 1000:.1f} ms (median) "
          f"unloaded; with {NON_READERS} clients that never read: median "
          f"{statistics.median(loaded) * 1000:.1f} ms, max {max(loaded) * 1000:.1f} ms")
    print(f"figure: another client's page request {unloaded_page * 1000:.1f} ms unloaded (best "
          f"of 5), {loaded_page * 1000:.1f} ms with the {NON_READERS} non-readers (worst of 5)")
    expect(answered_after < STALL_DROP_S,
           f"20 reads of the window and 5 page requests took {answered_after:.1f} s beside the "
           f"non-readers: as long as the program waits before dropping them")

    wait_dropped(clients, 120)
    ends = [end_of(client, 10) for client in clients]
    print(f"figure: the non-readers' ends: {[end for end, _ in ends]}, "
          f"bytes {[got for _, got in ends]} of {len(BIG_PAGE)}")
    expect_equal([end for end, _ in ends], ["reset"] * NON_READERS,
                 "how the non-readers' connections ended")
    if any(got >= len(BIG_PAGE) for _, got in ends):
        raise CaseFailure("a non-reader got the whole page although it read nothing")


HELD = 16  # the most motion requests held behind a running move
HELD_PAUSE_MS = 1000


def state_of(answer):
    """The JSON of a state answer's body."""
    head, _, body = answer.data.partition(b"\r\n\r\n")
    expect(head.startswith(b"HTTP/1.1 200 OK"), f"a state answer: {answer.data[:80]!r}")
    return json.loads(body)


@case("window", "server", timeout=180, programs=BOTH)
def held_requests_run_one_per_turn_of_the_message_loop(rig):
    """Line-0 requests that each pause, held while a step's box is open, then run after the move:
    between two of them the window answers and the state answer is served."""
    rig.start()
    move = Exchange(line("GET /s?e=1&p=0&X1&Y0&Z0& HTTP/1.1"))
    box = rig.box_up("nDebug")
    expect(box is not None, "the trace box of the one-step move")
    held = [Exchange(line(f"GET /s?e=0&p={HELD_PAUSE_MS}&X1&Y0&Z0& HTTP/1.1"))
            for _ in range(HELD)]
    deadline = time.monotonic() + 30
    while state_of(Exchange(line("GET /q HTTP/1.1")).wait(20))["held"] < HELD:
        if time.monotonic() > deadline:
            raise CaseFailure(f"the {HELD} requests were not all held within 30 s")
        time.sleep(0.05)
    rig.close_box(box)
    move.wait(30)
    started = time.monotonic()

    # State polls one after another while the held requests run, until the last one ends.
    polls = []
    while not all(exchange.done() for exchange in held):
        polls.append(Exchange(line("GET /q HTTP/1.1")).wait(HELD * (PAUSE_CAP_S + 1)))
    ended = max(exchange.ended_at for exchange in held)
    served = [p for p in polls if p.data.startswith(b"HTTP/1.1 200 OK") and p.ended_at < ended]
    longest = max(p.ended_at - p.connected_at for p in polls)
    print(f"figure: {HELD} held line-0 requests of p={HELD_PAUSE_MS} ran for "
          f"{ended - started:.1f} s after the move's box closed; {len(served)} state answers were "
          f"served before the last one ended, the longest after {longest:.2f} s", flush=True)
    for k, exchange in enumerate(held):
        expect_answer(exchange, rig.page("s"), f"held request {k}")
    # One held request per turn of the loop: the polls that waited meanwhile are answered between
    # them, so one poll after another is served while they run (all at the end, were they run in
    # one loop). A poll that arrives just as a turn begins waits through that one request: a count
    # of half of them leaves room for that.
    expect(len(served) >= HELD // 2,
           f"only {len(served)} state answers were served while {HELD} held requests ran")
