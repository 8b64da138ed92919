"""Crowds of connections that send nothing, go away unasked, or leave before their answer. The
program releases every one of them and goes on answering byte-exactly."""

import collections
import select
import socket
import struct
import threading
import time

from lib import http
from lib.http import Exchange, expect_answer
from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_equal
from lib.moves import steps
from lib.footprint import check_after, expect_serving, start_with_baseline
from lib.pages import response

# The listener's queue is as long as the system allows (SOMAXCONN, which Linux cuts to
# net.core.somaxconn); the cases still connect only while few connections wait in it, so the
# program meets them a few at a time (bench/crowd.py measures a crowd that does not wait).
QUEUE_ROOM = 3

# The program's connection table: slots.
TABLE = 64


def connect(timeout=10.0, receive_buffer=None):
    """A connection to the program; `receive_buffer` (bytes) sets SO_RCVBUF before the connect."""
    deadline = time.monotonic() + timeout
    while (http.accept_queue() or 0) >= QUEUE_ROOM:
        if time.monotonic() > deadline:
            raise CaseFailure(f"the program accepted no connection for {timeout} s")
        time.sleep(0.001)
    client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        if receive_buffer is not None:
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        client.settimeout(timeout)
        client.connect(("127.0.0.1", http.PORT))
    except BaseException:
        client.close()
        raise
    return client


def abandon(connection, reset):
    """Goes away: an orderly close, or a reset (SO_LINGER with time 0)."""
    if reset:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


@case("window", "server", "commands", resets="half the clients close with a reset",
      programs=BOTH)
def five_hundred_abandoned_connections(rig):
    baseline = start_with_baseline(rig)
    # 100 at a time, more than the program keeps at once, closed by the client half in order and
    # half with a reset; some go before the program has even accepted them.
    for batch in range(5):
        clients = [connect() for _ in range(100)]
        for k, client in enumerate(clients):
            abandon(client, reset=k % 2 == 1)
        check_after(rig, baseline, f"batch {batch} of 100 abandoned connections")


def watch_until_closed(clients, timeout, close_on_eof):
    """Waits until the server has closed each of `clients` (a list of (socket, connected_at));
    returns for each the seconds from its connect to the end of its connection, and how it ended.
    Clients for which close_on_eof(k) holds close at once on the end, as a browser does; the
    others stay open as a peer that has gone dead would."""
    ended = {}
    deadline = time.monotonic() + timeout
    open_ = {client.fileno(): k for k, (client, _) in enumerate(clients)}
    while open_ and time.monotonic() < deadline:
        ready, _, _ = select.select(list(open_), [], [], 0.2)
        now = time.monotonic()
        for fileno in ready:
            k = open_.pop(fileno)
            client, connected_at = clients[k]
            try:
                how = "bytes" if client.recv(1) else "eof"
            except ConnectionResetError:
                how = "reset"
            ended[k] = (now - connected_at, how)
            if close_on_eof(k):
                client.close()
    return ended


@case("window", "server", "commands", timeout=180, programs=BOTH)
def idle_connections(rig):
    baseline = start_with_baseline(rig)
    count = 70  # more than the program keeps
    clients = []
    for _ in range(count):
        client = connect()
        clients.append((client, time.monotonic()))
    # Connections that send nothing do not keep a request from being answered.
    expect_serving(rig, f"{count} connections that send nothing")
    ended = watch_until_closed(clients, 45, close_on_eof=lambda k: k % 2 == 0)
    for client, _ in clients:
        client.close()
    missing = [k for k in range(count) if k not in ended]
    expect(not missing, f"connections {missing} still open 45 s after they were made")
    bad = {k: how for k, (_, how) in ended.items() if how != "eof"}
    expect(not bad, f"idle connections that did not end in an orderly close: {bad}")
    early = sorted(k for k, (seconds, _) in ended.items() if seconds < 29.5)
    # The idle check runs every second, so each idle connection ends 30 to 31 s after its accept
    # (a busy machine may add a little); one that ends far later was not closed for being idle.
    late = {k: round(seconds, 2) for k, (seconds, _) in ended.items() if seconds > 40}
    times = sorted(seconds for k, (seconds, _) in ended.items() if k not in early)
    print(f"idle connections: {len(early)} closed early to make room; the others ended "
          f"{times[0]:.2f} to {times[-1]:.2f} s after their connect", flush=True)
    # Only to make room for newer ones may an idle connection be closed early, the oldest first.
    expect(len(early) <= count - TABLE + 1, f"{len(early)} idle connections closed early: {early}")
    expect_equal(early, list(range(len(early))), "the idle connections closed early")
    expect(not late, f"idle connections closed more than 40 s after their connect: {late}")
    check_after(rig, baseline, f"{count} idle connections")


def open_link_and_step(rig):
    """The serial link opened and one step made, its box answered, before the baseline: the
    process's first message boxes make Wine map and touch memory that stays with the process
    (110 to 180 KiB of resident memory in runs here, whichever request showed them), which is no
    request's; later boxes add nothing."""
    rig.expect_link_opened()
    move = Exchange(b"GET /s?e=1&p=0&X1 HTTP/1.1\r\n\r\n")
    rig.step_through(steps(0, 0, 1, 0), link_open=True, request=move)
    expect_answer(move.wait(30), rig.page("s"), "the warm-up move")


@case("window", "server", "commands",
      resets="half the clients close with a reset; the others close before their answer comes",
      programs=BOTH)
def clients_that_leave_before_the_answer(rig):
    baseline = start_with_baseline(rig, warm_up=open_link_and_step)
    # Page requests whose clients close, in order or with a reset, right after sending.
    for k in range(40):
        client = connect()
        client.sendall(b"GET /c HTTP/1.1\r\n\r\n")
        abandon(client, reset=k % 2 == 1)
    check_after(rig, baseline, "40 clients that closed right after their request")

    # A page far larger than the socket buffers, whose client reads a little and goes.
    big = response(bytes(range(256)) * 4096, content_type="application/octet-stream")
    rig.set_page("a", big)
    for reset in (False, True):
        client = connect()
        client.sendall(b"GET / HTTP/1.1\r\n\r\n")
        expect(client.recv(1000), "the first bytes of the large page")
        abandon(client, reset)
    check_after(rig, baseline, "clients that left a 1 MiB page unread")

    # A move whose client goes while its steps run: the move ends all the same.
    start = rig.serial.count()
    first_codes, held_codes = steps(1, 0, 4, 2), steps(4, 2, 5, 5)
    first = connect()
    first.sendall(b"GET /s?e=1&p=0&X4&Y2 HTTP/1.1\r\n\r\n")

    def leave(k, box, link_open):
        if k == 1:
            abandon(first, reset=False)
        if k == 3:  # a second move, held behind the first; its client goes before its turn
            second = connect()
            second.sendall(b"GET /s?e=2&p=0&X5&Y5 HTTP/1.1\r\n\r\n")
            http.wait_received(second.getsockname()[1])
            abandon(second, reset=True)
        return link_open

    rig.step_through(first_codes, link_open=True, before_each=leave)
    rig.step_through(held_codes, link_open=True)
    expect_equal(rig.serial.data()[start:], (first_codes + held_codes).encode(),
                 "serial bytes: both moves whole, though their clients had gone")
    check_after(rig, baseline, "moves whose clients had gone")


# A slow reader's receive buffer: far less than the panel page. Set before the connect, as the
# window it offers is agreed in the handshake: bytes.
SLOW_READER_BUFFER = 4096

# The link the panel is reached over, an Ethernet LAN, not loopback's 64 KiB: the kernel sizes a
# connection's send buffer by its segment size (about 1.3 MB on loopback, which takes the whole
# panel at once and lets the program close), so only on such a link does the panel's answer stay
# in the program's hands while a slow reader reads on: bytes.
LAN_MTU = 1500


def use_lan_mtu():
    """Gives the case's own loopback (its network namespace's) the LAN's MTU."""
    import subprocess
    subprocess.run(["ip", "link", "set", "lo", "mtu", str(LAN_MTU)], check=True)


class Crowd:
    """`count` clients on threads of their own, each reconnecting as soon as its connection ends.
    A slow reader asks for the panel with a small receive buffer and reads what has arrived
    every `read_every` s; an idle client sends nothing."""

    def __init__(self, count, slow_reader, read_every=8.0):
        self.slow_reader = slow_reader
        self.read_every = read_every
        self.connects = 0
        self.ends = collections.Counter()  # how connections ended: "eof", "reset", "failed"
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._run, daemon=True) for _ in range(count)]
        for thread in self._threads:
            thread.start()

    def _run(self):
        buffer = SLOW_READER_BUFFER if self.slow_reader else None
        while not self._stop.is_set():
            try:
                client = connect(receive_buffer=buffer)
            except (OSError, CaseFailure):
                self.ends["failed: connect"] += 1
                continue
            with client:
                try:
                    self.connects += 1
                    if self.slow_reader:
                        client.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                    self.ends[self._hold(client)] += 1
                except ConnectionResetError:
                    self.ends["reset"] += 1
                except OSError as error:
                    self.ends[f"failed: {error.__class__.__name__}"] += 1
                    self._stop.wait(0.01)

    def _hold(self, client):
        """Returns once the server has ended the connection ("eof", "reset"), or the crowd stops.
        A slow reader takes one buffer's worth at each read, sooner than the program's 10 s stall
        drop: the window it opens lets the program's socket take more, so the program sees its
        answer progress, and never the whole page at once. Between reads it watches for the end
        of its connection, as a crowd that comes straight back would."""
        client.setblocking(False)
        if not self.slow_reader:
            while not self._stop.wait(0.2):
                try:
                    if not client.recv(1 << 16):
                        return "eof"
                except BlockingIOError:
                    pass
            return "stopped"
        watch = select.poll()
        watch.register(client, select.POLLRDHUP | select.POLLERR | select.POLLHUP)
        next_read = time.monotonic() + self.read_every
        while not self._stop.is_set():
            for _, events in watch.poll(200):
                return "reset" if events & select.POLLERR else "eof"
            if time.monotonic() >= next_read:
                next_read += self.read_every
                try:
                    client.recv(SLOW_READER_BUFFER)
                except BlockingIOError:
                    pass
        return "stopped"

    def stop(self):
        self._stop.set()
        for thread in self._threads:
            thread.join(15)


def server_connections():
    """(connections of port 80, those with bytes waiting to go out), as the kernel shows them."""
    import subprocess
    rows = subprocess.run(["ss", "-tnH", "state", "established", "( sport = :80 )"],
                          capture_output=True, text=True).stdout.splitlines()
    return len(rows), sum(1 for row in rows if int(row.split()[1]) > 0)


def port_states():
    """How many of port 80's connections are in each TCP state, as the kernel shows them."""
    import subprocess
    rows = subprocess.run(["ss", "-tanH", "( sport = :80 )"], capture_output=True,
                          text=True).stdout.splitlines()
    return dict(collections.Counter(row.split()[0] for row in rows))


# Of a full table of slow readers, how many may be between their accept and their answer's first
# bytes at any one look. Each newcomer takes the slot of the reader sending longest, which comes
# straight back and takes another's: on a fast machine (15 cores, no taskset) the readers turn
# over some 500 times a second, and a look finds 51 to 63 of the 64 with bytes queued, never all.
IN_PASSAGE = TABLE // 4


def wait_crowd_holds(crowd, slow, timeout=60):
    """Waits until the crowd holds every slot of the program's table: 64 connections (slow
    readers: of those, all but IN_PASSAGE with bytes of their answer still to go out). Returns
    the kernel's count, or raises: a crowd that never fills the table would measure nothing."""
    deadline = time.monotonic() + timeout
    while True:
        held, queued = server_connections()
        if held >= TABLE and (not slow or queued >= TABLE - IN_PASSAGE):
            return held, queued
        if time.monotonic() > deadline:
            raise CaseFailure(f"the crowd never held the table: {held} connections open, "
                              f"{queued} with bytes queued, after {timeout} s (port 80: "
                              f"{port_states()}; the crowd's connections ended "
                              f"{dict(crowd.ends)})")
        time.sleep(0.1)


# How long a poll may take to be answered before it counts as not answered: far beyond the
# panel's second, so a loaded machine's delays (a connect retried after a full accept queue)
# still count as answered, while a poll the program refuses or never serves does not. Seconds.
POLL_WAIT = 10.0


def panel_polls(seconds, every=0.25, wait=POLL_WAIT):
    """The panel's state polls for `seconds`: each one's time to its whole answer, or None for a
    poll that got no state answer within `wait` s; how those others ended; and how many waited
    a second or more for their connect alone (a SYN the full accept queue dropped, sent again)."""
    times, unanswered, slow_connects = [], collections.Counter(), 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        exchange = Exchange(b"GET /q HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", read_timeout=wait)
        try:
            exchange.wait(wait + 10)
            answered = exchange.end == "eof" and exchange.data.startswith(b"HTTP/1.1 200 OK")
        except CaseFailure:
            answered = False
        times.append(exchange.ended_at - started if answered else None)
        if exchange.connected_at is not None and exchange.connected_at - started >= 1.0:
            slow_connects += 1
        if not answered:
            unanswered[f"{exchange.end}, {len(exchange.data)} bytes"] += 1
        time.sleep(max(0.0, started + every - time.monotonic()))
    return times, unanswered, slow_connects


CROWDS = [("slow readers", 100, True), ("reconnecting idle clients", 200, False)]


@case("window", "server", timeout=300,
      resets="slow readers whose slot a newcomer takes are dropped with a reset",
      programs=BOTH)
def crowds_leave_room_for_the_panel(rig):
    """Slow readers that never stall long enough to be dropped, or idle clients that reconnect
    whenever they are closed, fill every slot; the panel's state polls still get in. A poll
    counts as answered when its whole state answer comes within POLL_WAIT; the share within the
    panel's own second is the figure."""
    use_lan_mtu()
    rig.write_built_pages()  # the real panel, which each slow reader asks for
    rig.start()
    shut_out = []
    for what, count, slow in CROWDS:
        crowd = Crowd(count, slow)
        try:
            held, queued = wait_crowd_holds(crowd, slow)
            times, unanswered, slow_connects = panel_polls(16)
            held_after, queued_after = server_connections()
        finally:
            crowd.stop()
        answered = sorted(t for t in times if t is not None)
        within = sum(1 for t in answered if t <= 1.0)
        p50 = answered[len(answered) // 2] if answered else float("nan")
        p95 = answered[min(len(answered) - 1, int(len(answered) * 0.95))] if answered else 0
        print(f"crowd: connections ended {dict(crowd.ends)}", flush=True)
        print(f"figure: with {count} {what} ({crowd.connects} connects; {held} connections "
              f"open, {queued} with bytes queued before the polls, {held_after} and "
              f"{queued_after} after): {within} of {len(times)} state polls answered within "
              f"1 s ({100 * within / len(times):.0f} %), {len(times) - len(answered)} not "
              f"within {POLL_WAIT:.0f} s {dict(unanswered)}; answered p50 {p50 * 1000:.0f} ms, "
              f"p95 {p95 * 1000:.0f} ms; {slow_connects} connects took 1 s or more", flush=True)
        if len(answered) < len(times):
            shut_out.append(f"{len(times) - len(answered)} of {len(times)} state polls got no "
                            f"answer within {POLL_WAIT:.0f} s with {count} {what} connected")
        expect_serving(rig, f"after {count} {what}")
    # Both crowds measured first, so a failing build still prints both figures.
    expect(not shut_out, "; ".join(shut_out))
