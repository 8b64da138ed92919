"""Faults around the program: a page file held by another program, replaced or deleted, or changed
in ways its stamp hardly shows; the serial device unplugged during a move; the main window closed
during a move."""

import os
import time

from lib.cases import case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.footprint import check_after, start_with_baseline
from lib.http import Exchange, expect_answer, expect_no_answer, get, line, wait_taken_in
from lib.moves import steps
from lib.pages import READY, response
from lib.rig import BTN_STOP_COM, TITLE
from lib.serial_pty import SerialPair

FILE_SHARE_READ = 1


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


@case("window", "server", "commands")
def serial_device_unplugged_during_a_move(rig):
    rig.start()
    rig.expect_link_opened()
    codes = steps(0, 0, 12, 4)
    unplug_at = 5
    box_times = []

    def unplug(k, box, link_open):
        box_times.append(time.monotonic())
        if k == unplug_at:  # socat ends: both ends of the pty pair close, as on unplugging
            rig.serial.close()
            return False
        return link_open

    request = Exchange(line("GET /s?e=1&p=20&X12&Y4 HTTP/1.1"))
    rig.step_through(codes, link_open=True, before_each=unplug, request=request)
    expect_answer(request.wait(), rig.page("s"), "the move during which the device went")
    expect_bytes(rig.serial.data(), codes[:unplug_at].encode(), "serial bytes before the unplug")
    # Each step after the unplug still takes only its box and its pause: no write waits. A box
    # takes a tenth of a second or so even on a busy machine; a write that waited on the gone
    # device would take seconds.
    gaps = [b - a for a, b in zip(box_times[unplug_at:], box_times[unplug_at + 1:])]
    print(f"after the unplug, box to box: longest {max(gaps) * 1000:.0f} ms", flush=True)
    expect(max(gaps) < 5, f"a step after the unplug took {max(gaps):.1f} s")

    # The operator closes the link, plugs the device back in and opens the link again. (Under
    # Wine, COM1 opens even while its device is gone, so there is no failed open to see first.)
    rig.press(BTN_STOP_COM)
    rig.wait_buttons(False, "after \"!\" with the device gone")
    rig.serial = SerialPair(rig.rundir / "com1", rig.casedir / "socat-again.log")
    rig.expect_link_opened()
    again = Exchange(line("GET /s?e=2&p=0&X13 HTTP/1.1"))
    rig.step_through("B", link_open=True, request=again)
    expect_answer(again.wait(), rig.page("s"), "a move once the device is back")
    expect_bytes(rig.serial.data(), b"B", "serial bytes once the device is back")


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
