"""The board's end of the link: the firmware on a simulated ATmega328P reads the pty the program
writes to, and its step pins make the move's steps one for one."""

from lib.board import BoardRelay
from lib.cases import BOTH, case
from lib.expect import expect_equal
from lib.http import Exchange, expect_answer
from lib.moves import steps


def move(request_line):
    return Exchange(request_line.encode() + b" HTTP/1.1\r\n\r\n")


@case("window", "server", "commands", programs=BOTH)
def moves_step_the_simulated_board(rig):
    board = BoardRelay(rig.casedir / "board.log")
    try:
        rig.start()
        rig.serial.forward_to(board.write)
        rig.expect_link_opened()
        out = steps(0, 0, 12, 5)  # X and Y up
        back = steps(12, 5, 3, 1)  # X and Y down
        request = move("GET /s?e=1&p=0&X12&Y5")
        rig.step_through(out, link_open=True, request=request)
        expect_answer(request.wait(), rig.page("s"), "the answer to the move out")
        request = move("GET /s?e=2&p=0&X3&Y1")
        rig.step_through(back, link_open=True, request=request)
        expect_answer(request.wait(), rig.page("s"), "the answer to the move back")
        made, counts, timings = board.finish()
    finally:
        board.close()
    sent = rig.serial.data().decode()
    print(f"figure: {len(sent)} bytes written, {len(made)} steps on the board's pins "
          f"(B {counts['made']['B']}, A {counts['made']['A']}, D {counts['made']['D']}, "
          f"C {counts['made']['C']}); shortest direction set-up {timings['dir_setup']} cycles, "
          f"step high {timings['step_high']}", flush=True)
    expect_equal(sent, out + back, "the bytes the program wrote")
    expect_equal(made, sent, "the steps on the board's pins, in order")
    expect_equal(counts["made"], {code: sent.count(code) for code in "BADC"},
                 "the steps the board counted, per byte")
    expect_equal((counts["unknown"], counts["lost"], counts["garbled"], counts["refused"]),
                 (0, 0, 0, dict.fromkeys("BADC", 0)),
                 "the board's unknown, lost, garbled and refused counts")
    expect_equal(timings["dir_in_pulse"], 0, "direction changes during a step pulse")
