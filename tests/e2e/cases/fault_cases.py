"""Faults around the program: a page file held by another program, replaced or deleted, or changed
in ways its stamp hardly shows; the serial device unplugged during a move; the main window closed
during a move."""

import json
import os
import time

from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.footprint import check_after, start_with_baseline
from lib.http import Exchange, expect_answer, expect_no_answer, get, line, wait_taken_in
from lib.moves import steps
from lib.pages import READY, response
from lib.rig import TITLE

FILE_SHARE_READ = 1


# Wine only: Windows share modes on the page files (the probe holds them).
@case("window", "server", "commands")
def page_files_held_replaced_and_deleted(rig):
    baseline = start_with_baseline(rig)  # C:\c is the current page
    page_c = rig.page("c")
    # Another program holds C:\c: the program opens a page only for itself, so it gets nothing
    # to send, whether the other program shares reading or not.
    for share in (0, FILE_SHARE_READ):
        rig.probe.hold("C:\\c", share)
        expect_no_answer(get(line("GET /c HTTP/1.1")), f"GET /c while C:\\c is held ({share=})")
        expect_answer(get(line("GET /x HTTP/1.1")), READY, f"GET /x while C:\\c is held ({share=})")
        rig.probe.unhold("C:\\c")
        expect_answer(get(line("GET /favicon.ico HTTP/1.1")), page_c,
                      f"the current page once C:\\c is let go ({share=})")

    # Replaced between requests by a new file renamed over it, then deleted, then a folder, then
    # back.
    replaced = response(b"<html>a new C:\\c</html>")
    staged = rig.page_path("c").with_name("c.new")
    staged.write_bytes(replaced)
    os.replace(staged, rig.page_path("c"))
    expect_answer(get(line("GET /c HTTP/1.1")), replaced, "C:\\c replaced by a rename")
    rig.remove_page("c")
    expect_no_answer(get(line("GET /c HTTP/1.1")), "GET /c with C:\\c deleted")
    rig.page_path("c").mkdir()
    expect_no_answer(get(line("GET /c HTTP/1.1")), "GET /c with a folder named C:\\c")
    rig.page_path("c").rmdir()
    rig.set_page("c", page_c)
    expect_answer(get(line("GET /c HTTP/1.1")), page_c, "C:\\c back")

    # The page of a move held: the move is made, its answer cannot be read.
    rig.probe.hold("C:\\s", 0)
    move = Exchange(line("GET /s?e=1&p=0&X1 HTTP/1.1"))
    rig.step_through("B", link_open=False, request=move)
    expect_no_answer(move.wait(), "a move whose page C:\\s is held")
    rig.probe.unhold("C:\\s")
    expect_answer(get(line("GET /favicon.ico HTTP/1.1")), rig.page("s"), "C:\\s after the move")
    check_after(rig, baseline, "page files held, replaced and deleted")


# The program may answer from a copy of a page once the page's times are 2 s old; until then, and
# whenever the file's stamp at its path has moved, it reads the file.
SETTLED_S = 2.2


def settled_copy(rig, letter, page, what):
    """Waits until `page` (on disk as C:\\<letter>) has settled, then has it served twice: the
    first answer reads it and keeps a copy, the second comes from the copy."""
    time.sleep(SETTLED_S)
    for attempt in range(2):
        expect_answer(get(line(f"GET /{letter} HTTP/1.1")), page, f"{what}, answer {attempt}")


# Wine only: Windows share modes on the page files (the probe holds them).
@case("window", "server", "commands")
def page_copies_follow_every_change(rig):
    rig.start()
    path = rig.page_path("c")
    versions = [response(b"<html>version %d of C:\\c</html>" % n) for n in range(7)]
    assert len({len(v) for v in versions}) == 1  # every change below keeps the size

    rig.set_page("c", versions[0])
    settled_copy(rig, "c", versions[0], "C:\\c settled")
    # A same-size rewrite that puts the old last-write time back.
    old = os.stat(path)
    rig.set_page("c", versions[1])
    os.utime(path, ns=(old.st_atime_ns, old.st_mtime_ns))
    expect_answer(get(line("GET /c HTTP/1.1")), versions[1],
                  "a same-size rewrite with the old last-write time")

    settled_copy(rig, "c", versions[1], "C:\\c settled again")
    # A same-size file with the same last-write time renamed over it.
    old = os.stat(path)
    staged = path.with_name("c.new")
    staged.write_bytes(versions[2])
    os.utime(staged, ns=(old.st_atime_ns, old.st_mtime_ns))
    os.replace(staged, path)
    expect_answer(get(line("GET /c HTTP/1.1")), versions[2], "a same-size rename over it")

    # Two rewrites within a second, the second given the first's times.
    settled_copy(rig, "c", versions[2], "C:\\c settled before two quick rewrites")
    rig.set_page("c", versions[3])
    expect_answer(get(line("GET /c HTTP/1.1")), versions[3], "the first of two quick rewrites")
    first = os.stat(path)
    rig.set_page("c", versions[4])
    os.utime(path, ns=(first.st_atime_ns, first.st_mtime_ns))
    expect_answer(get(line("GET /c HTTP/1.1")), versions[4], "the second of two quick rewrites")

    # Times ahead of the clock, as after the clock was set back: never settled.
    ahead = time.time_ns() + 3600 * 10**9
    rig.set_page("c", versions[5])
    os.utime(path, ns=(ahead, ahead))
    time.sleep(SETTLED_S)
    expect_answer(get(line("GET /c HTTP/1.1")), versions[5], "a page dated an hour ahead")
    rig.set_page("c", versions[6])
    os.utime(path, ns=(ahead, ahead))
    expect_answer(get(line("GET /c HTTP/1.1")), versions[6],
                  "a same-size rewrite dated the same hour ahead")

    # A copy never answers for a page the program cannot open for itself alone.
    rig.set_page("c", versions[0])
    settled_copy(rig, "c", versions[0], "C:\\c settled before it is held")
    rig.probe.hold("C:\\c", FILE_SHARE_READ)
    expect_no_answer(get(line("GET /c HTTP/1.1")), "GET /c with a copy, C:\\c held")
    rig.probe.unhold("C:\\c")
    expect_answer(get(line("GET /c HTTP/1.1")), versions[0], "GET /c once C:\\c is let go")
    saved = os.stat(path)
    rig.remove_page("c")
    expect_no_answer(get(line("GET /c HTTP/1.1")), "GET /c with a copy, C:\\c deleted")
    path.mkdir()
    expect_no_answer(get(line("GET /c HTTP/1.1")), "GET /c with a copy, C:\\c a folder")
    path.rmdir()
    rig.set_page("c", versions[0])
    os.utime(path, ns=(saved.st_atime_ns, saved.st_mtime_ns))
    expect_answer(get(line("GET /c HTTP/1.1")), versions[0], "C:\\c back with its old times")


def state_now():
    """The state answer's JSON, as the program reports it now."""
    answer = get(line("GET /q HTTP/1.1"))
    expect(answer.data.startswith(b"HTTP/1.1 200 OK"), f"a state answer: {answer.data[:80]!r}")
    return json.loads(answer.data.partition(b"\r\n\r\n")[2])


@case("window", "server", "commands", programs=BOTH)
def serial_device_unplugged_during_a_move(rig):
    """The device goes while a step's box is open: that step's byte is not taken, so the move ends
    there, the link closes as "!" closes it, and the request gets no answer."""
    rig.start()
    rig.expect_link_opened()
    codes = steps(0, 0, 12, 4)
    unplug_at = 5

    def unplug(k, box, link_open):
        if k == unplug_at:  # socat ends: both ends of the pty pair close, as on unplugging
            rig.serial.close()
            return False
        return link_open

    request = Exchange(line("GET /s?e=1&p=20&X12&Y4 HTTP/1.1"))
    rig.step_through(codes[:unplug_at + 1], link_open=True, before_each=unplug, request=request)
    # Whatever boxes still come are closed and counted, until the request ends.
    later = 0
    deadline = time.monotonic() + 60
    while not request.done():
        box = rig.box_up("nDebug", 200)
        if box is not None:
            later += 1
            rig.close_box(box)
        if time.monotonic() > deadline:
            raise CaseFailure(f"the move did not end within 60 s of the unplug ({later} boxes)")
    print(f"figure: after the unplug at step {unplug_at} of {len(codes)}: {later} later boxes, "
          f"{len(request.data)} answer bytes ({request.data[:15]!r}), buttons "
          f"{rig.link_buttons()}", flush=True)
    expect_equal(later, 0, "trace boxes after the step whose byte was not taken")
    expect_no_answer(request, "the move during which the device went")
    rig.wait_buttons(False, "after the device went during a move")
    expect_bytes(rig.serial.data(), codes[:unplug_at].encode(), "serial bytes before the unplug")
    done = codes[:unplug_at]
    state = state_now()
    expect_equal((state["linkOpen"], state["written"], state["move"]["running"]),
                 (False, {"x": done.count("B") - done.count("A"),
                          "y": done.count("D") - done.count("C")}, False),
                 "the state answer's link, written position and move after the unplug")

    # The operator plugs the device back in and opens the link again.
    rig.replug_serial("socat-again.log")
    rig.expect_link_opened()
    again = Exchange(line("GET /s?e=2&p=0&X13&Y4 HTTP/1.1"))
    rig.step_through("B", link_open=True, request=again)
    expect_answer(again.wait(), rig.page("s"), "a move once the device is back")
    expect_bytes(rig.serial.data(), b"B", "serial bytes once the device is back")


HUGE_PAGE_MIB = 768


@case("window", "server", timeout=240, programs=BOTH)
def a_page_larger_than_memory_allows(rig):
    """A page file of 768 MiB (sparse: it takes no disk) cannot be held by a 32-bit program twice
    over: the program refuses it with a close, or sends it whole, and serves on; it never ends."""
    head = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"
    path = rig.page_path("c")
    with open(path, "wb") as page:
        page.write(head)
        page.truncate(HUGE_PAGE_MIB << 20)
    rig.start()
    answer = Exchange(line("GET /c HTTP/1.1"), read_timeout=60).wait(180)
    ready = Exchange(line("GET /x HTTP/1.1")).wait(30)  # its answer begins with ReadyResponse
    if not ready.data.startswith(READY):
        rig.wait_exit(30)
    print(f"figure: a {HUGE_PAGE_MIB} MiB page: {len(answer.data)} bytes, {answer.end}; the next "
          f"request {len(ready.data)} bytes; {rig.name} "
          f"{'running' if rig.program.poll() is None else f'exit code {rig.program.returncode}'}",
          flush=True)
    expect(ready.data.startswith(READY), f"no answer after the {HUGE_PAGE_MIB} MiB page: "
           f"{rig.name} {rig.program.poll()}")
    expect(answer.end == "eof" and len(answer.data) in (0, HUGE_PAGE_MIB << 20),
           f"the {HUGE_PAGE_MIB} MiB page: neither a close nor the whole page: "
           f"{len(answer.data)} bytes, {answer.end}")
    path.unlink()
    rig.set_page("c", response(b"small again"))
    expect_answer(get(line("GET /c HTTP/1.1")), rig.page("c"), "the page once it is small again")


# Wine only: the window's own close box.
@case("window", "server", "commands")
def window_closed_during_a_move(rig):
    rig.start()
    rig.expect_link_opened()
    codes = steps(0, 0, 12, 4)
    closed_at = 6
    move = Exchange(line("GET /s?e=1&p=500&X12&Y4 HTTP/1.1"))
    held = []

    def queue_one(k, box, link_open):
        if k == 2:  # a second move, held until the first has ended
            held.append(Exchange(line("GET /s?e=2&p=9000&X0&Y0 HTTP/1.1")))
            wait_taken_in(held[0])
        return link_open

    rig.step_through(codes[:closed_at], link_open=True, before_each=queue_one, request=move)
    box = rig.probe.box("nDebug", 10_000)
    if box is None:
        raise CaseFailure(f"no trace box for step {closed_at}")
    # The operator closes the window instead of the box: the program ends at once, and neither
    # the step whose box was open nor any later one goes out unseen.
    closed = time.monotonic()
    rig.probe.click_close_box(rig.main)
    expect_equal(rig.wait_exit(30), 0, "the exit code after closing Window1 during a move")
    seconds = time.monotonic() - closed
    print(f"Project1.exe ended {seconds:.2f} s after the close box was clicked", flush=True)
    expect_bytes(rig.serial.data(), codes[:closed_at].encode(),
                 "serial bytes: only the steps whose boxes were answered")
    expect_no_answer(move.wait(), "the move cut short by the end of the program")
    expect_no_answer(held[0].wait(), "the move held behind it")
    # Its pause alone (p=9000) would have held the ending program for 9 s.
    expect(seconds < 9, f"the program took {seconds:.1f} s to end")
    expect(not rig.probe.find(TITLE, 0)["ok"], "Window1 is gone")
