"""Stop from a second client ends the running move at the box that is up: that box goes without
its step, no further byte comes, the move's request is closed unanswered, the moves held behind
it are dropped unanswered, and the state answer says the move stopped at step done + 1 of
planned, the written position where the last byte went. Later moves plan from where it stopped."""

import time

from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.http import Exchange, expect_answer, expect_no_answer, wait_taken_in
from lib.moves import steps
from lib.window_client import CROSS_SITE, Holder, call, request, state

# A second browser's panel: a browser's User-Agent, and the panel's own header that lets it in.
SECOND_PANEL = b"User-Agent: Mozilla/5.0 (a second browser)\r\nX-Redo-Velto-Panel: 1\r\n"
LONG_MOVE = 2000  # steps: the held move is stopped some 20 steps in, far from its end
SETTLE_S = 1.5  # after Stop's answer: several hold leases and far more than a step's pause


def send_held_moves(count):
    """Moves sent while one steps: the program takes them in and holds them behind it."""
    held = [Exchange(request(f"/s?e={9 + k}&p=0&X0&Y0&Z0&")) for k in range(count)]
    for exchange in held:
        wait_taken_in(exchange)
    deadline = time.monotonic() + 20
    while state()["held"] < count:
        if time.monotonic() > deadline:
            raise CaseFailure(f"{count} moves were not held within 20 s: {state()}")
        time.sleep(0.02)
    return held


def stop(headers):
    """Stop, as a client with `headers` sends it; its state answer."""
    answer = call("/t", headers)
    expect_equal(answer.status, 200, f"the answer to Stop ({answer!r})")
    return answer.json


def expect_stopped(rig, done, planned, what):
    """The state a while after Stop: the move stopped with `done` steps, each a byte on the pty,
    no box up, nothing held, the X register where the machine stands."""
    now = state()
    expect_equal((now["move"], now["written"], now["held"], now["box"], now["registers"]["x"]),
                 ({"running": False, "done": done, "planned": planned, "stopped": True},
                  {"x": done, "y": 0}, 0, None, done),
                 f"{what}: the state answer's move, written position, held moves, box and X")
    expect_bytes(rig.serial.data(), b"B" * done, f"{what}: serial bytes")


def move_on_from(rig, x, what):
    """A move of 2 steps after the stopped one: it plans from where the machine stopped."""
    after = Exchange(request(f"/s?e=20&p=0&X{x + 2}&Y0&Z0&"))
    rig.step_through("BB", link_open=True, request=after)
    expect_answer(after.wait(), rig.page("s"), f"{what}: the move after the stopped one")
    expect_bytes(rig.serial.data(), b"B" * (x + 2), f"{what}: serial bytes with the move after it")


@case("window", "server", "commands", timeout=240, programs=BOTH)
def stop_from_a_second_client_ends_a_held_move(rig):
    """One client holds Hold to run through a long move with two moves held behind it; a second
    browser's panel sends Stop while the lease is still renewed."""
    rig.start()
    rig.expect_link_opened()
    mover = Exchange(request(f"/s?e=1&p=5&X{LONG_MOVE}&Y0&Z0&"))
    expect(rig.box_up("nDebug") is not None, "the first box of the long move")
    holder = Holder()
    try:
        if not rig.serial.wait_count(10, 60):
            raise CaseFailure(f"held for 60 s: {rig.serial.count()} steps made")
        held = send_held_moves(2)
        if not rig.serial.wait_count(20, 60):
            raise CaseFailure(f"held for 60 s: {rig.serial.count()} steps made")
        sent_at = rig.serial.count()
        stopped = stop(SECOND_PANEL)
        expect_no_answer(mover.wait(20), "the stopped move")
        for k, exchange in enumerate(held):
            expect_no_answer(exchange.wait(20), f"held move {k} behind the stopped one")
        time.sleep(SETTLE_S)  # the hold is still renewed: any step Stop let through has come
    finally:
        holder.release()
    done = stopped["move"]["done"]
    print(f"figure: Stop sent with {sent_at} bytes on the pty; its answer said {done} steps done "
          f"of {stopped['move']['planned']}; {rig.serial.count()} bytes {SETTLE_S} s later, "
          f"{holder.renewals} renewals", flush=True)
    expect_equal(holder.failures, [], "renewals not answered 200")
    expect_equal((stopped["move"]["stopped"], stopped["move"]["planned"]), (True, LONG_MOVE),
                 "Stop's answer: the move stopped, of its planned steps")
    expect(done >= sent_at, f"Stop's answer says {done} steps done, the pty had {sent_at} before")
    expect_stopped(rig, done, LONG_MOVE, "after Stop during a held move")  # 0 bytes after Stop
    move_on_from(rig, done, "after Stop during a held move")


@case("window", "server", "commands", timeout=180, programs=BOTH)
def stop_ends_the_move_at_the_box_that_is_up(rig):
    """A move closed box by box; with the fourth box up another origin's Stop is refused and
    changes nothing, then Stop from a client with no browser's headers ends the move there:
    three steps made, the fourth box gone without its byte."""
    rig.start()
    rig.expect_link_opened()
    codes = steps(0, 0, 20, 0)
    mover = Exchange(request("/s?e=1&p=0&X20&Y0&Z0&"))
    rig.step_through(codes[:3], link_open=True, request=mover)
    box = rig.box_up("nDebug")
    expect(box is not None, "the fourth box of the move")
    refused = call("/t", CROSS_SITE)
    expect_equal(refused.status, 403, f"Stop from another origin ({refused!r})")
    time.sleep(0.3)
    expect(rig.box_up("nDebug", 0) is not None and not mover.done(),
           "the move goes on after another origin's Stop")
    stopped = stop(b"")
    expect_equal(stopped["move"], {"running": stopped["move"]["running"], "done": 3, "planned": 20,
                                   "stopped": True}, "Stop's answer: the move stopped at step 4")
    expect_no_answer(mover.wait(20), "the stopped move")
    time.sleep(SETTLE_S)
    expect_stopped(rig, 3, 20, "after Stop at the fourth box")
    # With no move running, Stop drops nothing and changes nothing.
    idle = stop(b"")
    expect_equal((idle["move"]["running"], idle["written"]), (False, {"x": 3, "y": 0}),
                 "Stop with no move running")
    move_on_from(rig, 3, "after Stop at the fourth box")
