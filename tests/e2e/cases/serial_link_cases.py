"""The serial link from the window: open, close, a missing port, and the link during a move."""

import threading
import time

from lib import window_client
from lib.cases import BOTH, case
from lib.expect import expect, expect_bytes, expect_equal
from lib.http import Exchange, expect_answer, expect_no_answer
from lib.moves import steps
from lib.rig import BTN_SET_COM, INPUT_COM, INPUT_LINIE


def move(rig, request_line):
    return Exchange(request_line.encode() + b" HTTP/1.1\r\n\r\n")


@case("window", "server", "commands", programs=BOTH)
def open_and_close(rig):
    rig.start()
    rig.expect_link_buttons(False, "at start")
    expect_equal(rig.text(INPUT_COM), "COM1", "inputCom at start")
    rig.expect_link_opened()
    rig.expect_link_buttons(True, "after \"SUCCES!\"")

    first = move(rig, "GET /s?e=1&p=0&X1")
    rig.step_through("B", link_open=True, request=first)
    expect_answer(first.wait(), rig.page("s"), "a move with the link open")

    rig.close_link()
    rig.wait_buttons(False, "after \"!\"")
    silent = move(rig, "GET /s?e=2&p=0&X2")
    rig.step_through("B", link_open=False, request=silent)
    expect_answer(silent.wait(), rig.page("s"), "a move with the link closed")

    rig.expect_link_opened()
    again = move(rig, "GET /s?e=3&p=0&X3")
    rig.step_through("B", link_open=True, request=again)
    expect_answer(again.wait(), rig.page("s"), "a move with the link open again")
    expect_bytes(rig.serial.data(), b"BB", "serial bytes: the closed link's step sent nothing")


@case("window", "commands", programs=BOTH)
def ports_that_do_not_open(rig):
    rig.start()
    for name in ("COM99", ""):
        box = rig.open_link(name)
        expect_equal((box["caption"], box["text"], rig.owned_by_window(box)),
                     ("Nasol :(", "Nu s-a putut conecta la port", True),
                     f"the box after pressing \">\" with inputCom {name!r}")
        rig.expect_link_buttons(False, f"after the failed open of {name!r}")


@case("window", "server", "commands", programs=BOTH)
def a_disk_file_is_no_serial_port(rig):
    """The page file C:\\a opens as a file; it is refused as a port and left as it was."""
    rig.start()
    page = rig.page("a")
    box = rig.open_link("C:\\a")
    expect_equal((box["caption"], box["text"]), ("Nasol :(", "Nu s-a putut conecta la port"),
                 "the box after pressing \">\" with inputCom 'C:\\a'")
    rig.expect_link_buttons(False, "after the refused open of C:\\a")
    request = move(rig, "GET /s?e=1&p=0&X2")
    rig.step_through("BB", link_open=False, request=request)
    expect_answer(request.wait(), rig.page("s"), "a move after the refused open")
    expect_bytes(rig.page("a"), page, "the page file C:\\a after a move")


@case("window", "server", "commands", programs=BOTH)
def nul_is_no_serial_port(rig):
    """NUL opens and takes every byte, so the steps would count as written while none went
    anywhere: it is refused as a port, and the state answer shows no byte written."""
    rig.start()
    box = rig.open_link("NUL")
    print(f"figure: pressing \">\" with inputCom 'NUL' gives the box {box['caption']!r}",
          flush=True)
    expect_equal((box["caption"], box["text"]), ("Nasol :(", "Nu s-a putut conecta la port"),
                 "the box after pressing \">\" with inputCom 'NUL'")
    rig.expect_link_buttons(False, "after the refused open of NUL")
    request = move(rig, "GET /s?e=1&p=0&X2")
    rig.step_through("BB", link_open=False, request=request)
    expect_answer(request.wait(), rig.page("s"), "a move after the refused open")
    state = window_client.state()
    expect_equal((state["linkOpen"], state["written"]), (False, {"x": 0, "y": 0}),
                 "the state answer's link and written position after the move")


@case("window", "server", "commands", programs=BOTH)
def link_closed_and_reopened_during_a_move(rig):
    rig.start()
    rig.expect_link_opened()
    codes = steps(0, 0, 12, 4)

    def operator(k, box, link_open):
        if k == 2:  # "!" while step 2's box is open: no byte from this step on
            rig.close_link()
            rig.wait_buttons(False, "after \"!\" during a move")
            return False
        if k == 6:  # ">" while step 6's box is open: bytes again from this step on
            rig.expect_link_opened()
            rig.wait_buttons(True, "after \">\" during a move")
            return True
        return link_open

    request = move(rig, "GET /s?e=1&p=0&X12&Y4")
    rig.step_through(codes, link_open=True, before_each=operator, request=request)
    expect_answer(request.wait(), rig.page("s"), "the answer to the move")
    expect_bytes(rig.serial.data(), (codes[:2] + codes[6:]).encode(),
                 "serial bytes: steps 0-1 and 6-15 only")
    expect_equal(rig.enabled(BTN_SET_COM), False, "\">\" after the move")


WRITE_BOUND = 2.1  # s: the longest the program waits for a step's byte to leave (2 s + a byte)



@case("window", "server", "commands", timeout=300, programs=BOTH)
def a_device_that_stops_taking_bytes_ends_the_move(rig):
    """The pty held off mid-move (tcflow TCOOFF, as hardware flow control, XOFF or a hung USB
    adapter hold a port off): the write that waits for it gives up within its bound, the move
    ends as for a vanished device (link closed, request closed unanswered, no further box), and
    the window and the state answer answer meanwhile."""
    rig.start()
    rig.expect_link_opened()
    codes = steps(0, 0, 20, 0)
    request = move(rig, "GET /s?e=1&p=0&X20&Y0")
    rig.step_through(codes[:3], link_open=True, request=request)
    box = rig.box_up("nDebug")
    expect(box is not None, "the fourth step's box")
    rig.serial.hold_off(True)
    try:
        polls = []  # (seconds after the stall, seconds the answer took, the state or None)
        stop = threading.Event()

        def poll():
            while not stop.is_set():
                sent = time.monotonic()
                answer = window_client.call("/q", timeout=10)
                took = time.monotonic() - sent
                polls.append((sent - stalled, took, answer.json))
                stop.wait(0.25)

        stalled = time.monotonic()
        rig.close_box(box)  # its byte now waits for a device that takes none
        poller = threading.Thread(target=poll, daemon=True)
        poller.start()
        # The window answers while the write waits: a read of its line field.
        read_at = time.monotonic()
        expect_equal(rig.text(INPUT_LINIE), "1", "Window1's line while the byte waits")
        window_took = time.monotonic() - read_at
        expect_no_answer(request.wait(WRITE_BOUND + 15), "the move whose device stopped")
        ended = time.monotonic() - stalled
        time.sleep(1)
        stop.set()
        poller.join(15)
    finally:
        rig.serial.hold_off(False)
    print(f"figure: the move ended {ended:.2f} s after its byte was held off; Window1 answered in "
          f"{window_took:.2f} s; /q polls (start s, took s): "
          f"{[(round(a, 2), round(b, 2)) for a, b, _ in polls]}", flush=True)
    # The times are figures; what is judged is that the move ended (the wait above is bounded
    # only against a hang) and that every poll got its state answer meanwhile (within 10 s).
    expect(polls, "no state poll was made")
    for start, _, state in polls:
        expect(state is not None, f"the state poll {start:.2f} s after the stall got no answer")
    last = polls[-1][2]
    expect_equal((last["linkOpen"], last["written"], last["move"]["running"]),
                 (False, {"x": 3, "y": 0}, False),
                 "the state answer's link, written position and move after the stall")
    rig.expect_link_buttons(False, "after the device stopped taking bytes")
    rig.expect_no_boxes("after the move ended")
    time.sleep(0.5)
    expect_bytes(rig.serial.data(), codes[:3].encode(),
                 "serial bytes: the three steps before the stall")
