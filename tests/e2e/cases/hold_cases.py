"""No request or client holds the window's thread: one pause per request, and clients that never
read their answers delay neither the window nor other clients. Each case prints its figures."""

import json
import socket
import statistics
import time

from lib.cases import case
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
STALL_DROP_S = 10.0
ALLOWED_DELAY_S = 0.100


def timed(action):
    started = time.monotonic()
    value = action()
    return time.monotonic() - started, value


@case("window", "server", timeout=120)
def one_pause_per_request(rig):
    rig.start()
    exchange = Exchange(REPEATED_PAUSES)
    exchange.wait(120)
    held = exchange.ended_at - exchange.sent_at
    print(f"figure: the 47-byte request with seven p= keys answered after {held:.2f} s")
    expect_answer(exchange, rig.page("s"), "the answer to the request of repeated pauses")
    expect(held < PAUSE_CAP_S + 2, f"the request held the thread {held:.1f} s: more than one "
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


def window_answer_times(rig, seconds):
    """The time of each WM_GETTEXT answer from Window1's port name field over `seconds`, in s."""
    times = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        took, text = timed(lambda: rig.text(INPUT_COM))
        if text != "COM1":
            took = max(took, 5.0)  # the probe gave up on a window that did not answer
        times.append(took)
        time.sleep(0.02)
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


@case("window", "server", timeout=180,
      resets="a client that takes nothing of its answer for 10 s is dropped with a reset")
def clients_that_never_read(rig):
    rig.set_page("a", BIG_PAGE)
    rig.start()
    unloaded = window_answer_times(rig, 2)
    unloaded_page = min(page_request_time(rig) for _ in range(5))
    base = statistics.median(unloaded)

    clients = [non_reader() for _ in range(NON_READERS)]
    loaded = window_answer_times(rig, 6)
    loaded_page = max(page_request_time(rig) for _ in range(5))
    frozen = sum(t for t in loaded if t > base + ALLOWED_DELAY_S)
    print(f"figure: WM_GETTEXT answered in {base * 1000:.1f} ms (median) unloaded; with "
          f"{NON_READERS} clients that never read: median {statistics.median(loaded) * 1000:.1f} ms,"
          f" max {max(loaded) * 1000:.1f} ms over {len(loaded)} reads in 6 s, "
          f"{frozen:.1f} s of them late by more than {ALLOWED_DELAY_S * 1000:.0f} ms")
    print(f"figure: another client's page request {unloaded_page * 1000:.1f} ms unloaded (best "
          f"of 5), {loaded_page * 1000:.1f} ms with the {NON_READERS} non-readers (worst of 5)")
    # Ten seconds without taking a byte and each is dropped with a reset: a cut page never looks
    # whole. (They took a little at first: the kernel's buffers.)
    time.sleep(STALL_DROP_S + 2)
    ends = [end_of(client, 10) for client in clients]
    print(f"figure: the non-readers' ends after {STALL_DROP_S + 2:.0f} s: "
          f"{[end for end, _ in ends]}, bytes {[got for _, got in ends]} of {len(BIG_PAGE)}")
    expect(max(loaded) <= base + ALLOWED_DELAY_S,
           f"WM_GETTEXT took up to {max(loaded) * 1000:.0f} ms with clients that never read, "
           f"{base * 1000:.0f} ms unloaded")
    expect(loaded_page <= unloaded_page + ALLOWED_DELAY_S,
           f"a page request took {loaded_page * 1000:.0f} ms with clients that never read, "
           f"{unloaded_page * 1000:.0f} ms unloaded")

    expect_equal([end for end, _ in ends], ["reset"] * NON_READERS,
                 "how the non-readers' connections ended")
    if any(got >= len(BIG_PAGE) for _, got in ends):
        raise CaseFailure("a non-reader got the whole page although it read nothing for 12 s")


HELD = 16  # the most motion requests held behind a running move
HELD_PAUSE_MS = 1000


def state_of(answer):
    """The JSON of a state answer's body."""
    head, _, body = answer.data.partition(b"\r\n\r\n")
    expect(head.startswith(b"HTTP/1.1 200 OK"), f"a state answer: {answer.data[:80]!r}")
    return json.loads(body)


@case("window", "server", timeout=180)
def held_requests_run_one_per_turn_of_the_message_loop(rig):
    """Line-0 requests that each pause, held while a step's box is open, then run after the move:
    between two of them the window answers and the state answer is served."""
    rig.start()
    move = Exchange(line("GET /s?e=1&p=0&X1&Y0&Z0& HTTP/1.1"))
    box = rig.probe.box("nDebug", 10_000)
    expect(box is not None, "the trace box of the one-step move")
    held = [Exchange(line(f"GET /s?e=0&p={HELD_PAUSE_MS}&X1&Y0&Z0& HTTP/1.1"))
            for _ in range(HELD)]
    deadline = time.monotonic() + 30
    while state_of(Exchange(line("GET /q HTTP/1.1")).wait(20))["held"] < HELD:
        if time.monotonic() > deadline:
            raise CaseFailure(f"the {HELD} requests were not all held within 30 s")
        time.sleep(0.05)
    rig.probe.close_box(box["hwnd"])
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
    # One capped pause at a time: never two held requests in one turn of the loop.
    expect(longest < 2 * HELD_PAUSE_MS / 1000,
           f"a state answer waited {longest:.2f} s: more than one pause of {HELD_PAUSE_MS} ms "
           f"at a time")
    expect(len(served) >= HELD // 2,
           f"only {len(served)} state answers were served while {HELD} held requests ran")
