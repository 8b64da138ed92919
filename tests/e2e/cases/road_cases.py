"""The road of a motion request: fields, trace boxes and serial bytes in order, then the answer."""

import statistics

from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.http import Curl, Exchange, body_of, expect_answer
from lib.moves import steps


@case("window", "server", "commands", timeout=300, programs=BOTH)
def motion_request(rig):
    rig.start()
    rig.expect_link_opened()
    clock = rig.pause_clock()

    codes = steps(0, 0, 120, 40)
    mark = clock.mark()
    request = Exchange(b"GET /s?e=3&p=20&X120&Y40&Z7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    first = rig.box_up("nDebug")
    if first is None:
        raise CaseFailure("no trace box after the motion request")
    # The request line is parsed whole before the first step.
    expect_equal(rig.fields(), ["3", "20", "120", "40", "7"],
                 "fields inputLinie, Edit4, Edit1, Edit2, Edit3 during the move")
    expect(rig.window_works(), "Window1 stays enabled while a trace box is open")
    end = rig.step_through(codes, link_open=True, request=request)
    request.wait(20)
    expect_answer(request, rig.page("s"), "the answer to the motion request")
    expect_bytes(rig.serial.data(), codes.encode(), "serial bytes of the move")
    expect(end == len(codes), f"{end} serial bytes counted, {len(codes)} steps")
    last_byte = rig.serial.times()[-1]
    expect(request.first_byte_at > last_byte,
           "the answer must come after the last step's byte: first answer byte "
           f"{(request.first_byte_at - last_byte) * 1000:.1f} ms after it")
    slow = clock.pauses_ms(mark)

    # A move with no step delay, back towards the start, through curl. After a move the machine
    # is at its point, so this one starts from (120, 40).
    codes_back = steps(120, 40, 84, 28)
    back = Curl("/s?e=4&p=0&X84&Y28&Z7")
    start = rig.serial.count()
    mark = clock.mark()
    rig.step_through(codes_back, link_open=True, request=back)
    back.wait(20)
    expect_equal(back.status, 200, "curl's status for the second move")
    expect_bytes(back.body, body_of(rig.page("s")), "curl's body for the second move")
    expect_bytes(rig.serial.data()[start:], codes_back.encode(), "serial bytes of the second move")
    fast = clock.pauses_ms(mark)

    # Under Wine measured in the program's thread, from a box's end to the next box's creation, the
    # pause is not buried under the box's round trip through Wine and the probe, which varies by
    # tens of milliseconds with the machine's load; natively from a box's close sent to the next
    # box seen, a floor.
    print(f"from a step's box closed to the next box, ms: p=20 min {min(slow):.1f} median "
          f"{statistics.median(slow):.1f}; p=0 min {min(fast):.1f} median "
          f"{statistics.median(fast):.1f}")
    expect(len(slow) == len(codes) - 1 and len(fast) == len(codes_back) - 1,
           f"the box clock saw {len(slow) + 1} and {len(fast) + 1} boxes for moves of "
           f"{len(codes)} and {len(codes_back)} steps")
    # A loaded machine only adds to a step's time, so the pause is a floor. How much a step delay
    # adds is a figure (bench/step_pacing.py prints it); that it pauses once per step, not more, is
    # counted by the unit tests on the fake seam.
    expect(min(slow) >= 20, f"every step with p=20 pauses 20 ms: shortest {min(slow):.1f} ms")
    print(f"figure: the quickest step took {min(slow) - min(fast):.1f} ms longer with p=20 than "
          f"with p=0")
