"""The route table over real TCP, byte exact; page files read afresh; requests that get no answer."""

import re

from lib.cases import BOTH, case
from lib.expect import expect_equal
from lib.http import (Exchange, expect_answer, expect_no_answer, expect_no_output_device, get,
                      line, no_output_device_reason)
from lib.pages import READY, response


# Request, the page that answers it (the current page where no route changes it), why. In order:
# each row starts from the page the row before left.
ROUTES = [
    (line("GET /favicon.ico HTTP/1.1"), "s", "no route: the page at start, C:\\s"),
    (line("GET / HTTP/1.1"), "a", "a space at byte 5"),
    (line("GET /favicon.ico HTTP/1.1"), "a", "the page stays chosen"),
    (line("GET /c HTTP/1.1"), "c", "c at byte 5"),
    (line("GET /C HTTP/1.1"), "c", "upper case C is no route"),
    (line("POST /s HTTP/1.1"), "c", "POST has \"/\" at byte 5"),
    (line("GET /abcdV HTTP/1.1"), "a", "V at byte 9"),
    (line("GET /cabcV HTTP/1.1"), "c", "c at byte 5 comes after V at byte 9"),
    (b"GET /f\r\n", "c", "an 8-byte request does not see the V an earlier one left at byte 9"),
    (line("GET /?a121 HTTP/1.1"), "c", "?a with 1 at byte 9: only the page"),
    (line("GET /?a12A HTTP/1.1"), "c", "?a with A at byte 9: port output, the current page"),
    (line("GET /s?e=0&p=0 HTTP/1.1"), "c", "a motion request with line number 0: no move"),
    (line("GET /style.css HTTP/1.1"), "c", "s at byte 5 with no keys and line number 0"),
]


@case("window", "server", "commands", programs=BOTH)
def route_table(rig):
    rig.start()
    for request, letter, why in ROUTES:
        what = f"{request[:24]!r} ({why})"
        if request.startswith(b"GET /?a12A") and not rig.has_output_device:
            expect_no_output_device(get(request), 1, what)  # the page stays as it was
        else:
            expect_answer(get(request), rig.page(letter), what)
    rig.expect_no_boxes("after requests that make no move")

    # "x": the fixed 65 bytes, then the current page.
    expect_answer(get(line("GET /x HTTP/1.1")), READY + rig.page("c"), "GET /x")
    expect_answer(get(line("GET /favicon.ico HTTP/1.1")), rig.page("c"), "GET /x keeps the page")

    # A move answers with C:\s, and C:\s stays the page.
    move = Exchange(line("GET /s?e=1&p=0&X1 HTTP/1.1"))
    rig.step_through("B", link_open=False, request=move)
    expect_answer(move.wait(20), rig.page("s"), "a one-step move")
    expect_answer(get(line("GET /favicon.ico HTTP/1.1")), rig.page("s"), "the page after a move")


@case("window", "server", "commands", programs=BOTH)
def page_files_read_afresh(rig):
    rig.start()
    changed = response(b"<html>changed on disk</html>")
    rig.set_page("c", changed)
    expect_answer(get(line("GET /c HTTP/1.1")), changed, "C:\\c changed on disk")

    rig.remove_page("a")
    expect_no_answer(get(line("GET / HTTP/1.1")), "GET / with C:\\a missing")
    expect_answer(get(line("GET /x HTTP/1.1")), READY, "GET /x with the current page missing")
    rig.set_page("a", changed + b"again")
    expect_answer(get(line("GET /favicon.ico HTTP/1.1")), changed + b"again",
                  "C:\\a back on disk")

    rig.set_page("a", b"")
    expect_no_answer(get(line("GET / HTTP/1.1")), "an empty C:\\a")


@case("window", "server", "commands", programs=BOTH)
def unanswered_requests(rig):
    rig.start()
    expect_answer(get(line("GET /c HTTP/1.1")), rig.page("c"), "GET /c")

    # A request line cut short: no "\r" in its bytes, then the client half-closes.
    cut = get(b"GET /s?e=1&p=0&X3", half_close=True)
    expect_no_answer(cut, "a motion request with no \"\\r\"")
    rig.expect_no_boxes("after a cut motion request")

    # A move with a delta of 2^31 or more is refused: no step, no answer.
    refused = get(line("GET /s?e=1&p=0&X-5&Y0 HTTP/1.1"))
    expect_no_answer(refused, "a motion request to X-5")
    rig.expect_no_boxes("after a refused move")
    # X-5 was read, then taken back: the machine stays where it was.
    expect_equal(rig.text(1008), "0", "Edit1 after X-5")

    expect_answer(get(line("GET /favicon.ico HTTP/1.1")), rig.page("c"),
                  "the page is unchanged after requests that got no answer")


# The requests of the port routes, and the value each switches (None: no output route).
PORT_REQUESTS = [(b"GET /?a12A", 1), (b"GET /?a121", None), (b"GET /?a12c", 2),
                 (b"GET /?a12S", 0), (b"GET /?b12A", None)]


@case("window", "server", "commands", "port_output", programs=BOTH)
def port_output_routes(rig):
    rig.start()
    for request, value in PORT_REQUESTS:
        exchange = get(line(request.decode() + " HTTP/1.1"))
        if value is not None and not rig.has_output_device:
            expect_no_output_device(exchange, value, repr(request))
        else:
            expect_answer(exchange, rig.page("s"), repr(request))
    if not rig.has_output_device:
        # Nothing switched, the page as it was, and each refusal logged once.
        expect_answer(get(line("GET /favicon.ico HTTP/1.1")), rig.page("s"), "the page after")
        log = rig.log_text()
        for _, value in PORT_REQUESTS:
            if value is not None:
                expect_equal(log.count(no_output_device_reason(value) + "\n"), 1,
                             f"log lines for output {value}")
        return
    log = rig.out32_log.read_text() if rig.out32_log.exists() else ""
    writes = [tuple(int(n, 0) for n in re.findall(r"0x[0-9a-fA-F]+|\d+", row))
              for row in log.splitlines() if row.strip()]
    expect_equal(writes, [(888, 1), (888, 2), (888, 0)], "port writes (port, value) in order")
