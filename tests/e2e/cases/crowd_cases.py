"""Crowds of connections that send nothing, go away unasked, or leave before their answer. The
program releases every one of them and goes on answering byte-exactly."""

import select
import socket
import struct
import time

from lib import http
from lib.cases import case
from lib.expect import CaseFailure, expect, expect_equal
from lib.moves import steps
from lib.footprint import check_after, expect_serving, start_with_baseline
from lib.pages import response

# The listener's backlog is 5: a connect that finds the accept queue full has its SYN dropped and
# waits a second to retry, so the cases connect only while the queue has room.
QUEUE_ROOM = 3


def connect(timeout=10.0):
    deadline = time.monotonic() + timeout
    while (http.accept_queue() or 0) >= QUEUE_ROOM:
        if time.monotonic() > deadline:
            raise CaseFailure(f"the program accepted no connection for {timeout} s")
        time.sleep(0.001)
    return socket.create_connection(("127.0.0.1", http.PORT), timeout=timeout)


def abandon(connection, reset):
    """Goes away: an orderly close, or a reset (SO_LINGER with time 0)."""
    if reset:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


@case("window", "server", "commands", resets="half the clients close with a reset")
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


@case("window", "server", "commands", timeout=180)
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
    expect(len(early) <= count - 64 + 1, f"{len(early)} idle connections closed early: {early}")
    expect_equal(early, list(range(len(early))), "the idle connections closed early")
    expect(not late, f"idle connections closed more than 40 s after their connect: {late}")
    check_after(rig, baseline, f"{count} idle connections")


@case("window", "server", "commands",
      resets="half the clients close with a reset; the others close before their answer comes")
def clients_that_leave_before_the_answer(rig):
    baseline = start_with_baseline(rig)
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
    rig.expect_link_opened()
    first_codes, held_codes = steps(0, 0, 4, 2), steps(4, 2, 5, 5)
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
    expect_equal(rig.serial.data(), (first_codes + held_codes).encode(),
                 "serial bytes: both moves whole, though their clients had gone")
    check_after(rig, baseline, "moves whose clients had gone")
