"""Requests that arrive while a move steps: pages at once, moves after it, never interleaved."""

from lib.cases import BOTH, case
from lib.expect import expect, expect_bytes
from lib.http import Exchange, expect_answer, get, wait_taken_in
from lib.moves import steps


@case("window", "server", "commands", programs=BOTH)
def requests_during_a_move(rig):
    rig.start()
    rig.expect_link_opened()
    first_codes = steps(0, 0, 12, 4)
    second_codes = steps(12, 4, 16, 8)
    first = Exchange(b"GET /s?e=1&p=0&X12&Y4 HTTP/1.1\r\n\r\n")
    held = []

    def visitor(k, box, link_open):
        if k == 3:  # a page request while step 3's box is open is answered at once
            expect_answer(get(b"GET /c HTTP/1.1\r\n\r\n", timeout=10), rig.page("c"),
                          "GET /c during a move")
        if k == 5:  # a second move arrives; the program takes it in and holds it
            held.append(Exchange(b"GET /s?e=2&p=0&X16&Y8 HTTP/1.1\r\n\r\n"))
            wait_taken_in(held[0])
        return link_open

    rig.step_through(first_codes, link_open=True, before_each=visitor, request=first)
    # The first move's own page, although GET /c chose C:\c in the middle of it.
    expect_answer(first.wait(), rig.page("s"), "the first move's answer")
    second = held[0]
    rig.step_through(second_codes, link_open=True, request=second)
    expect_answer(second.wait(), rig.page("s"), "the held move's answer")
    expect(first.first_byte_at < second.first_byte_at, "the first move is answered first")
    expect_bytes(rig.serial.data(), (first_codes + second_codes).encode(),
                 "serial bytes: the first move whole, then the held one")
