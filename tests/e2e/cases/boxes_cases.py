"""The window from a client, with nobody touching it: the state answer names the box that is up,
a close request closes it by its serial number, ">" opens the link with the port name typed in,
and hold to run closes step boxes only while its lease is renewed. Prints the held steps per
second and the steps after the release."""

import time

from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.http import Exchange
from lib.window_client import CROSS_SITE, Holder, call, close, request, state, wait_box

def held_steps(rig):
    """The held move's length: under Wine some 50 steps a second are made while held; natively
    thousands, and a short move would end before the release could reach it half way."""
    return 60 if rig.kind == "wine" else 30_000


def move(path):
    return Exchange(request(path))


def serial_bytes(rig, count):
    """The serial bytes once `count` have come, or all there are after 10 s: the answer to a move
    can reach its client before the pty's reader has taken the move's last byte."""
    rig.serial.wait_count(count, 10)
    return rig.serial.data()


def expect_page(exchange, rig, letter, what):
    exchange.wait(60)
    expect(exchange.data.endswith(rig.page(letter)) and exchange.end == "eof",
           f"{what}: wanted page {letter}, got {exchange!r}")


def step_boxes_after(serial):
    return lambda box: box["kind"] == "step" and box["serial"] > serial


def open_link(rig):
    """">" from a client, with the port name typed in; its "SUCCES!" box closed from the client."""
    opening = Exchange(request("/o?COM1"))
    box = wait_box(lambda b: b["kind"] == "link", "the link's result box")
    expect_equal((box["caption"], box["text"]), ("SUCCES!", "SUCCES!"), "the result box of >")
    expect(rig.window_box_shown("SUCCES!"), "the window shows the result box as its own")
    expect(not opening.done(), "> was answered before its result box was closed")
    expect_equal(close(box["serial"]).status, 200, "the close of the result box")
    answer = opening.wait(30)
    after = state()
    expect_equal((after["linkOpen"], after["window"], after["box"]),
                 (True, {"inputCom": "COM1", "setCom": False, "stopCom": True}, None),
                 f"the state after > and its box ({answer!r})")
    rig.wait_buttons(True, "the window's buttons after > from a client")
    return box["serial"]


def jog(rig, steps, path, last):
    """A move whose boxes the client closes one by one; the second close of box 5 is repeated and
    must leave box 6 up. `last` is the serial number of the last box before the move's; returns
    that of the move's last box."""
    start = rig.serial.count()
    mover = move(path)
    for k in range(1, steps + 1):
        box = wait_box(step_boxes_after(last), f"the box of step {k}")
        expect_equal((box["step"], box["text"]), (k, "0"), f"the box of step {k}")
        expect_equal(len(serial_bytes(rig, start + k - 1)) - start, k - 1,
                     f"serial bytes before box {k} closed")
        expect_equal(close(box["serial"]).status, 200, f"the close of box {k}")
        if k == 5:
            repeated = close(box["serial"])
            expect_equal(repeated.status, 409, f"a repeated close of box 5 ({repeated!r})")
            following = wait_box(step_boxes_after(box["serial"]), "the box of step 6")
            time.sleep(0.3)
            expect_equal(state()["box"], following, "box 6 after the repeated close of box 5")
            expect_equal(len(serial_bytes(rig, start + 5)) - start, 5,
                         "serial bytes after the repeated close")
        last = box["serial"]
    expect_page(mover, rig, "s", "the jog's answer")
    return last


def cross_site_changes_nothing(rig, last):
    """With a step's box up, another origin's close, hold and link requests change nothing."""
    start = rig.serial.count()
    mover = move("/s?e=3&p=0&X11&Y0&Z0&")
    box = wait_box(step_boxes_after(last), "the box of a one-step move")
    for path in (f"/k?{box['serial']}", "/g", "/j", "/o?COM2", "/n"):
        answer = call(path, CROSS_SITE)
        expect_equal(answer.status, 403, f"the answer to {path} from another origin ({answer!r})")
    time.sleep(0.6)  # a hold would have closed the box by now
    now = state()
    expect_equal((now["box"], now["linkOpen"], now["holding"]), (box, True, False),
                 "the box, the link and the hold after another origin's requests")
    expect_equal(rig.serial.count(), start, "serial bytes after another origin's requests")
    expect_equal(close(box["serial"]).status, 200, "the close from the own origin")
    expect_page(mover, rig, "s", "the one-step move's answer")
    return box["serial"]


def hold_to_run(rig, last):
    """A move of held_steps steps under Hold to run, released half way, then held to its end."""
    steps = held_steps(rig)
    start = rig.serial.count()
    mover = move(f"/s?e=4&p=0&X{11 + steps}&Y0&Z0&")
    wait_box(step_boxes_after(last), "the first box of the held move")
    holder = Holder()
    if not rig.serial.wait_count(start + steps // 2, 60):
        raise CaseFailure(f"held for 60 s: {rig.serial.count() - start} steps made")
    released_at = holder.release()
    times = rig.serial.times()[start:]
    before = sum(t <= released_at for t in times)
    rate = (before - 1) / (times[before - 1] - times[0]) if before > 1 else 0.0
    up = wait_box(lambda b: b["kind"] == "step", "the box left up after the release")
    time.sleep(1.0)  # several lease times: any step the release let through has come
    after = rig.serial.count() - start - before
    still = state()
    print(f"figure: hold to run: {rate:.1f} steps/s while held ({before} steps, "
          f"{holder.renewals} renewals); {after} steps after the release")
    expect_equal(holder.failures, [], "renewals not answered 200")
    # Steps made after the program took the release: the release's answer is the state then.
    taken = still["move"]["done"] - holder.released["move"]["done"]
    print(f"figure: {taken} steps after the program took the release")
    expect(taken <= 1, f"{taken} steps after the program took the release: at most 1 may follow")
    if rig.kind == "wine":
        # Natively a step (some 0.2 ms) is shorter than the release's own way from the client's
        # connect to the program's read, so the steps the pty gets after it was sent count those.
        expect(after <= 1, f"{after} steps after the release: at most 1 may follow it")
    expect_equal(still["box"]["serial"], up["serial"], "the box up a second after the release")
    expect_equal(still["holding"], False, "the hold after the release")
    expect_equal(still["move"]["done"], before + after, "steps done when the operator let go")

    holder = Holder()  # held again to the end
    mover.wait(120)
    holder.release()
    expect_page(mover, rig, "s", "the held move's answer")
    expect_equal(len(serial_bytes(rig, start + steps)) - start, steps,
                 "serial bytes of the held move")


@case("window", "server", "commands", timeout=300, programs=BOTH)
def closed_from_a_client(rig):
    rig.start()
    first = state()
    expect_equal((first["box"], first["holding"], first["linkOpen"], first["window"]),
                 (None, False, False, {"inputCom": "COM1", "setCom": True, "stopCom": False}),
                 "the state answer at start")
    last = open_link(rig)
    setting = move("/s?e=0&X0&Y0&Z0&")
    expect_page(setting, rig, "s", "set position")
    last = jog(rig, 10, "/s?e=1&p=0&X10&Y0&Z0&", last)
    expect_bytes(serial_bytes(rig, 10), b"B" * 10, "serial bytes of the jog")
    last = cross_site_changes_nothing(rig, last)
    # The held move counts its steps from here: the one-step move's byte must be in first.
    expect_bytes(serial_bytes(rig, 11), b"B" * 11, "serial bytes before the held move")
    hold_to_run(rig, last)
    expect_bytes(serial_bytes(rig, 11 + held_steps(rig)), b"B" * (11 + held_steps(rig)),
                 "every serial byte of the case")
    rig.expect_no_boxes("after the last move")


class NoOne:
    """Nobody at the window: no box is answered there."""

    lock = None

    def check(self):
        pass


def panel_box(browser):
    """The box the panel shows: (serial, caption, text, detail), or None."""
    return browser.eval("(() => { const b = document.getElementById('box'); return b.hidden ? null : "
                        "[Number(b.dataset.serial), ...['box-caption', 'box-text', 'box-detail']"
                        ".map((i) => document.getElementById(i).textContent)]; })()")


def wait_panel_box(panel, after, what):
    panel.wait(f"(() => {{ const b = document.getElementById('box'); return !b.hidden && "
               f"Number(b.dataset.serial) > {after} && !document.getElementById('box-ok').disabled; }})()",
               what)
    return panel_box(panel.browser)


PHONE = (390, 844)

# Each element's viewport box and whether it is the topmost at its own centre (nothing covers it),
# the header's bottom and the page's scroll, as pages/test/browser/box_in_view.test.js measures.
IN_VIEW = """(() => {
  const of = (selector) => {
    const element = document.querySelector(selector);
    const r = element.getBoundingClientRect();
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return { top: r.top, bottom: r.bottom, uncovered: Boolean(hit && element.contains(hit)) };
  };
  return { scrollY: window.scrollY, header: document.querySelector('header').getBoundingClientRect().bottom,
           of: Object.fromEntries(['#box', '#box-ok', '#hold', '#stop'].map((s) => [s, of(s)])) };
})()"""


def expect_box_in_view(browser, what):
    """The box up, its OK and Hold to run whole on the phone's screen, under the header and
    uncovered, and Stop uncovered; the page's scroll."""
    seen = browser.eval(IN_VIEW)
    for selector in ("#box", "#box-ok", "#hold"):
        box = seen["of"][selector]
        expect(box["top"] >= seen["header"] - 0.5 and box["bottom"] <= PHONE[1] and box["uncovered"],
               f"{what}: {selector} is not on screen under the header, uncovered: {seen}")
    expect(seen["of"]["#stop"]["uncovered"], f"{what}: Stop is covered: {seen}")
    return seen["scrollY"]


def release_time(browser):
    """When the page sent its last release, on the system clock (s), from its resource timing."""
    return browser.eval("(() => { const r = performance.getEntriesByType('resource')"
                        ".filter((e) => /\\/n\\?\\d+$/.test(e.name)).at(-1); "
                        "return r ? (performance.timeOrigin + r.startTime) / 1000 : null; })()")


@case("window", "server", "commands", timeout=300, programs=BOTH)
def the_panel_on_a_phone_drives_the_window(rig):
    """Headless Chromium at 390 x 844, nobody at the window: the panel opens the link and closes
    its result box, sets the position, jogs 10 steps closing each box, and runs a program under
    Hold to run, let go half way. At the jog's first box and on the first screen after Run, the
    box, its OK and Hold to run are on the phone's screen."""
    from cases.panel_cases import Panel, describe_page, expect_own_routes
    from lib.browser import Browser
    rig.write_built_pages()
    rig.start()
    browser = Browser(rig.casedir)
    try:
        browser.viewport(*PHONE)
        panel = Panel(rig, browser, NoOne())
        drive_from_the_phone(rig, panel)
        expect_own_routes(browser.events())
        rig.expect_no_boxes("after the panel's last move")
    except CaseFailure as failure:
        raise CaseFailure(f"{failure}\n{describe_page(browser, rig.casedir)}") from None
    finally:
        browser.close()


def drive_from_the_phone(rig, panel):
    browser = panel.browser
    browser.open("/c")
    browser.fill("#stepsPerMm", "1")
    browser.click("#save")
    panel.wait_text("settings-message", "^Saved", "saving the settings")
    browser.open("/")
    panel.wait_ready()

    # The link is closed: moves are off, and the one tap opens it on COM1.
    last = panel.open_link(
        lambda: expect(rig.window_box_shown("SUCCES!"), "the window shows \"SUCCES!\""))
    rig.wait_buttons(True, "the window's buttons after the panel opened the link")

    panel.set_position(5, 5, 0)
    expect_equal(rig.serial.data(), b"", "serial bytes after Set position")

    # A jog of 10 steps, each box closed with the panel's OK; box 5's close sent again by a late
    # client must leave box 6 up.
    browser.check('input[name="jog-size"][value="10"]')
    browser.click("#jog-x-plus")
    for k in range(1, 11):
        serial, caption, text, detail = wait_panel_box(panel, last, f"the box of step {k}")
        expect_equal((caption, text), ("nDebug", "0"), f"the box of step {k}")
        expect(detail.startswith(f"Step {k} of 10"), f"the box of step {k} says {detail!r}")
        if k == 1:
            expect_box_in_view(browser, "the jog's first box")
        expect_equal(len(serial_bytes(rig, k - 1)), k - 1,
                     f"serial bytes before the box of step {k} closed")
        browser.click("#box-ok")
        if k == 5:
            expect_equal(close(serial).status, 409, "a repeated close of box 5")
            wait_panel_box(panel, serial, "the box of step 6")
            expect_equal(len(serial_bytes(rig, 5)), 5, "serial bytes after the repeated close of box 5")
        last = serial
    panel.wait_text("motion-text", "jog X\\+10 done", "the jog's end")
    expect_bytes(serial_bytes(rig, 10), b"B" * 10, "serial bytes of the jog")

    # A program of 40 steps under Hold to run, let go half way, then held again to its end.
    start = rig.serial.count()
    browser.fill("#program-text", "G91 G0 X20\nX20\n")
    browser.click("#check")
    panel.wait_text("summary", "^2 lines, 2 moves, 40 steps", "the program's check")
    browser.click("#run")
    wait_panel_box(panel, last, "the program's first box")
    scrolled = expect_box_in_view(browser, "the first screen after Run")
    print(f"figure: after Run on the phone the page stands at scrollY {scrolled}; the box, OK and "
          "Hold to run on screen", flush=True)
    browser.press("#hold")
    if not rig.serial.wait_count(start + 20, 60):
        raise CaseFailure(f"held for 60 s: {rig.serial.count() - start} steps made")
    browser.lift()
    panel.wait("document.getElementById('hold').getAttribute('aria-pressed') === 'false'",
               "the hold let go")
    time.sleep(1.0)  # more than a lease: what the release let through has come
    released = release_time(browser)
    expect(released is not None, "the page sent no release")
    clock = time.time() - time.monotonic()
    times = [t + clock for t in rig.serial.times()[start:]]
    held = [t for t in times if t <= released]
    after = len(times) - len(held)
    rate = (len(held) - 1) / (held[-1] - held[0]) if len(held) > 1 else 0.0
    print(f"figure: hold to run from the panel: {rate:.1f} steps/s while held ({len(held)} steps); "
          f"{after} steps after the page sent its release")
    expect(after <= 1, f"{after} steps after the release: at most 1 may follow it")
    up = state()["box"]
    expect(up is not None and up["kind"] == "step", f"a step's box stays up after letting go: {up}")
    expect_equal(rig.serial.count() - start, len(times), "no step a second after letting go")
    browser.press("#hold")
    panel.wait_text("motion-text", "program from line 1 done", "the program's end")
    browser.lift()
    expect_bytes(serial_bytes(rig, start + 40)[start:], b"B" * 40, "serial bytes of the program")
