"""The control panel (page a) in headless Chromium, served by Project1.exe itself: set position, a
jog, a pasted program and stop, checked down to the serial bytes; an operator thread closes every
"nDebug" box as it comes."""

import json
import os
import re
import shutil
import time
from pathlib import Path

from cases.boxes_cases import wait_panel_box
from cases.run_record_cases import wait_record
from lib.browser import ROOT, Browser
from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.http import body_of
from lib.moves import steps, traces
from lib.rig import EDIT1, EDIT2, INPUT_LINIE
from lib.trace_answerer import TraceAnswerer

# Requests the pages may make (the path after the host): the panel, the settings page, the state
# poll, the setup read and one key of it written, motion requests with every number closed by
# "&" (set position has no p=), and the window's routes (close a box by number, hold and release
# by token, ">" with a port name, "!"), Stop, and a run's start naming its program by its hash.
OWN_ROUTES = re.compile(r"/|/c|/q|/v|/u\?k=[A-Za-z0-9._-]{1,32}&v=[^&\s]*|"
                        r"/s\?e=\d+&(p=\d+&)?X\d+&Y\d+&Z\d+&"
                        r"|/k\?\d+|/[gn]\?\d+|/o\?[!-~]{0,15}|/j|/t|/i\?[0-9a-f]{16}")
BASE = "http://127.0.0.1"

PROGRAM = "G91 G0 X3\nY2\nX-1Y-1\n"  # relative, in mm; with 1 step per mm each move is 1 request
LONG_PROGRAM = "G91 G0 X2\nX2\nX2\nX2\nX2\n"

MOVE_TIMEOUT = 60  # s for a run to end: its few dozen boxes take about 50 ms each


def by_id(element_id):
    return f"document.getElementById({json.dumps(element_id)})"


class Panel:
    """The browser on the panel, with the operator's answerer and the program's window beside it."""

    def __init__(self, rig, browser, answerer):
        self.rig, self.browser, self.answerer = rig, browser, answerer

    def wait(self, expression, what, timeout=MOVE_TIMEOUT):
        return self.browser.wait(expression, what, timeout, meanwhile=self.answerer.check)

    def wait_text(self, element_id, pattern, what, timeout=MOVE_TIMEOUT):
        """Waits until the element's text matches the regular expression `pattern`."""
        try:
            self.wait(f"new RegExp({json.dumps(pattern)}).test({by_id(element_id)}.textContent)",
                      what, timeout)
        except CaseFailure as failure:
            raise CaseFailure(f"{failure}\n#{element_id} should match {pattern!r}; it reads "
                              f"{self.browser.text(element_id)!r}") from None

    def wait_ready(self):
        self.wait_text("link-text", "^Ready$", "the ready light after the program answered /q")

    def open_link(self, while_up=None):
        """Opens the closed link as the operator does, with the guard's one tap ("Open the link:
        COM1") and the OK of the result box the panel shows, which must be "SUCCES!"; waits until
        the guard allows moves. `while_up()` runs while the box is up. Returns the box's serial."""
        self.wait_text("motion-guard-fix", "^Open the link: COM1$", "the fix for the closed link")
        self.browser.click("#motion-guard-fix")
        serial, caption, text, _ = wait_panel_box(self, 0, "the link's result box in the panel")
        expect_equal((caption, text), ("SUCCES!", "SUCCES!"), "the link's result box in the panel")
        if while_up is not None:
            while_up()
        self.browser.click("#box-ok")
        self.wait(f"{by_id('motion-guard')}.hidden", "moves allowed once the link is open")
        return serial

    def set_position(self, x, y, z):
        """Tells the program where the machine stands, as the operator does with Set position,
        and waits until the panel allows moves."""
        for axis, value in (("x", x), ("y", y), ("z", z)):
            self.browser.fill(f"#set-{axis}", str(value))
        self.browser.click("#set-position")
        self.wait(f"{by_id('alert')}.hidden && !{by_id('jog-x-plus')}.disabled",
                  "moves allowed after Set position")

    def motion_urls(self):
        return [r["url"][len(BASE):] for r in self.browser.events()["requests"]
                if r["url"].startswith(BASE + "/s")]

    def ready_polls(self):
        """How many state polls the program has answered to the page."""
        return sum(url == BASE + "/q" for url in self.browser.events()["finished"])

    def wait_polls(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while self.ready_polls() < count:
            self.answerer.check()
            if time.monotonic() > deadline:
                raise CaseFailure(f"{self.ready_polls()} state polls answered within {timeout} s, "
                                  f"wanted {count}")
            time.sleep(0.05)

    def window_fields(self):
        """Window1's line counter, X and Y."""
        with self.answerer.lock:
            return [self.rig.text(i) for i in (INPUT_LINIE, EDIT1, EDIT2)]

    def expect_moves(self, start, codes, what):
        """The serial bytes from `start` on are exactly `codes`, and one box was answered each."""
        self.answerer.wait_answered(start - self.answerer.base + len(codes))
        self.answerer.check()
        expect_bytes(self.rig.serial.data()[start:], codes.encode(), f"serial bytes of {what}")
        expect_equal(self.answerer.texts[start - self.answerer.base:], traces(codes),
                     f"the boxes answered for {what}")

    def expect_loaded(self, path, page, title):
        """Loads `path`: the answer is the page file's body, byte for byte, and the page runs."""
        status, headers, body = self.browser.open(path)
        expect_equal(status, 200, f"status of {path}")
        expect_bytes(body, body_of(page), f"the body of {path} as the browser got it")
        expect_equal(self.browser.eval("document.title"), title, f"title of {path}")


def expect_own_routes(events, cut=()):
    """Every request went to the program, on one of the pages' own routes, and none failed but
    those in `cut` (paths whose request the program closes with no answer, as a stopped move's)."""
    strays = [r for r in events["requests"]
              if r["method"] != "GET" or not r["url"].startswith(BASE)
              or not OWN_ROUTES.fullmatch(r["url"][len(BASE):])]
    expect(not strays, f"requests off the pages' own routes: {strays}")
    expect_equal(events["failed"], [f"{BASE}{path}: net::ERR_EMPTY_RESPONSE" for path in cut],
                 "requests that failed")
    expect_equal(events["errors"], ["Failed to load resource: net::ERR_EMPTY_RESPONSE"] * len(cut),
                 "console errors")


def describe_page(browser, casedir):
    """What the panel showed when a case failed: its status lines, log and last requests."""
    try:
        browser.screenshot(Path(casedir) / "panel-failed.png")
        shown = {name: browser.text(name) for name in ("link-text", "motion-text", "alert",
                                                       "progress-text")}
        shown["log"] = browser.eval(f"Array.from({by_id('log')}.children, (li) => "
                                    "li.textContent).join('\\n')")
        events = browser.events()
    except CaseFailure as error:
        return f"(the page could not be read: {error})"
    lines = [f"panel {name}: {text!r}" for name, text in shown.items() if name != "log"]
    lines.append("panel log:\n  " + shown["log"].replace("\n", "\n  "))
    lines.append(f"last requests: {[r['url'] for r in events['requests'][-8:]]}")
    lines.append(f"failed: {events['failed']}; console errors: {events['errors']}")
    lines.append("motion request timings (ms: connect start, connect end, request start, "
                 "response start, response end):\n  " + "\n  ".join(
                     f"{t['url'][len(BASE):]} " + " ".join(
                         f"{t['timing'][k]:.1f}" for k in ("connectStart", "connectEnd",
                                                           "requestStart", "responseStart",
                                                           "responseEnd"))
                     for t in events["timings"] if t["url"].startswith(BASE + "/s")))
    lines.append("port 80 sockets (state, send queue, receive queue, peer):\n  " +
                 "\n  ".join(port_sockets()))
    return "\n".join(lines)


TCP_STATES = {"01": "ESTABLISHED", "02": "SYN_SENT", "03": "SYN_RECV", "04": "FIN_WAIT1",
              "05": "FIN_WAIT2", "06": "TIME_WAIT", "07": "CLOSE", "08": "CLOSE_WAIT",
              "09": "LAST_ACK", "0A": "LISTEN", "0B": "CLOSING"}


def port_sockets():
    """The sockets of port 80 on the server's side (for a LISTEN socket the receive queue is
    the number of connections waiting to be accepted)."""
    found = []
    with open("/proc/net/tcp") as table:
        next(table)
        for fields in (line.split() for line in table):
            if fields[1].endswith(":0050"):
                tx, rx = (int(n, 16) for n in fields[4].split(":"))
                peer = int(fields[2].split(":")[1], 16)
                found.append(f"{TCP_STATES.get(fields[3], fields[3])} {tx} {rx} :{peer}")
    return found


def save_screenshot(browser, casedir):
    """The panel as the program served it, in the case's directory and where RV_PANEL_SHOT says."""
    shot = Path(casedir) / "panel.png"
    browser.eval("window.scrollTo(0, 0)")  # the sticky top bar then stays at the top of the shot
    browser.screenshot(shot)
    expect(shot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", f"{shot} is no PNG")
    wanted = os.environ.get("RV_PANEL_SHOT")
    if wanted:
        target = Path(wanted) if Path(wanted).is_absolute() else ROOT / wanted
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(shot, target)
        print(f"panel screenshot: {target}")


@case("window", "server", "commands", timeout=180, programs=BOTH)
def panel_drives_the_program(rig):
    pages = rig.write_built_pages()
    rig.start()
    rig.expect_link_opened()
    answerer = TraceAnswerer(rig)
    browser = None
    try:
        browser = Browser(rig.casedir)
        run_panel(rig, Panel(rig, browser, answerer), pages)
    except CaseFailure as failure:
        if browser is None:
            raise
        with answerer.lock:
            fields = rig.fields()
        raise CaseFailure(f"{failure}\nWindow1's line, step delay, X, Y, Z: {fields}\n"
                          f"{describe_page(browser, rig.casedir)}") from None
    finally:
        answerer.stop()
        if browser is not None:
            browser.close()


def run_panel(rig, panel, pages):
    browser = panel.browser

    # The panel and the settings page load whole from the program. One step per mm makes the
    # program's numbers the G-code's; the program keeps it in its settings file.
    panel.expect_loaded("/", pages["a"], "Redo-Velto control panel")
    panel.wait_ready()
    panel.expect_loaded("/c", pages["c"], "Redo-Velto: settings and help")
    browser.fill("#stepsPerMm", "1")
    browser.click("#save")
    panel.wait_text("settings-message", "^Saved", "saving the settings")
    expect_equal((rig.settings_folder / "settings.txt").read_text(),
                 "redo-velto settings 1\nversion 1\nstepsPerMm=1\nend 1\n", "the settings file")
    panel.expect_loaded("/", pages["a"], "Redo-Velto control panel")
    panel.wait_ready()
    expect_equal(browser.text("steps-per-mm"), "1", "steps per mm the panel took from /c")
    expect(browser.eval(f"{by_id('jog-x-plus')}.disabled"), "jogging waits for a known position")

    # Set position: the program takes X 5, Y 5 without a step.
    panel.set_position(5, 5, 0)
    expect_equal(rig.serial.data(), b"", "serial bytes after Set position")
    expect_equal(panel.answerer.texts, [], "boxes after Set position")
    expect_equal(panel.window_fields(), ["0", "5", "5"], "Window1's line, X, Y after Set position")

    # A jog of 10 steps X+ from there: ten "B", each after its box.
    browser.check('input[name="jog-size"][value="10"]')
    browser.click("#jog-x-plus")
    panel.wait_text("motion-text", "jog X\\+10 done", "the jog's end")
    expect_equal(panel.motion_urls(), ["/s?e=0&X5&Y5&Z0&", "/s?e=1&p=5&X15&Y5&Z0&"],
                 "the motion requests of Set position and the jog")
    panel.expect_moves(0, steps(5, 5, 15, 5), "the jog X+10")
    expect_equal(panel.window_fields(), ["1", "15", "5"], "Window1's line, X, Y after the jog")
    expect_equal(browser.text("pos-x-steps"), "15", "the panel's X after the jog")

    # A pasted three-line program streams to 100 %, its moves' bytes in order.
    start = rig.serial.count()
    browser.fill("#program-text", PROGRAM)
    browser.click("#check")
    panel.wait_text("summary", "^3 lines, 3 moves, 7 steps", "the program's check")
    browser.click("#run")
    panel.wait(f"{by_id('progress')}.value === 1", "the progress bar at 100 %")
    panel.wait_text("motion-text", "program from line 1 done", "the program's end")
    expect(browser.text("progress-text").startswith("3 of 3 lines done"),
           f"progress text: {browser.text('progress-text')!r}")
    points = [(15, 5), (18, 5), (18, 7), (17, 6)]
    # Each request carries its G-code line.
    expect_equal(panel.motion_urls()[-3:], [f"/s?e={1 + k}&p=5&X{x}&Y{y}&Z0&"
                                            for k, (x, y) in enumerate(points[1:])],
                 "the program's requests")
    panel.expect_moves(start, "".join(steps(*a, *b) for a, b in zip(points, points[1:])),
                       "the three-line program")
    expect_equal(panel.window_fields(), ["3", "17", "6"], "Window1's line, X, Y after the program")
    save_screenshot(browser, rig.casedir)

    # Stop while the first move of a longer program waits on its first box: that move ends there,
    # unanswered, with no byte of it written, and no further motion request reaches the program.
    start = rig.serial.count()
    browser.fill("#program-text", LONG_PROGRAM)
    browser.click("#check")
    panel.wait_text("summary", "^5 lines, 5 moves, 10 steps", "the long program's check")
    sent_before = len(panel.motion_urls())
    panel.answerer.hold_at(len(panel.answerer.texts))
    browser.click("#run")
    panel.answerer.wait_held(30)
    browser.click("#stop")
    panel.wait_text("motion-text", "^Stopped in line 1", "the run stopped")
    panel.answerer.drop_held()
    # The program goes on answering the state poll: two more answers, and still no new step.
    panel.wait_polls(panel.ready_polls() + 2)
    expect_equal(panel.motion_urls()[sent_before:], ["/s?e=1&p=5&X19&Y6&Z0&"],
                 "motion requests of the stopped run")
    panel.expect_moves(start, "", "the stopped run")
    expect_equal(panel.window_fields(), ["1", "17", "6"], "Window1's line, X, Y after the stop")
    expect_equal(browser.text("line-counter"), "1", "the panel's line counter after the stop")
    expect(browser.text("progress-text").startswith("0 of 5 lines done"),
           f"progress text after the stop: {browser.text('progress-text')!r}")
    with panel.answerer.lock:
        rig.expect_no_boxes("after the stopped run")

    # Start from line 2 goes first to where line 2 begins (line 1's end, X 19, which the stop
    # left unreached), then on.
    browser.fill("#start-line", "2")
    browser.click("#run")
    panel.wait(f"{by_id('progress')}.value === 1", "the progress bar of the rest at 100 %")
    panel.wait_text("motion-text", "program from line 2 done", "the rest's end")
    expect_equal(panel.motion_urls()[sent_before + 1:],
                 ["/s?e=2&p=5&X19&Y6&Z0&"]
                 + [f"/s?e={2 + k}&p=5&X{21 + 2 * k}&Y6&Z0&" for k in range(4)],
                 "the requests from line 2")
    panel.expect_moves(start, "B" * 10, "the long program, stopped and run on from line 2")
    expect_equal(panel.window_fields(), ["5", "27", "6"], "Window1's line, X, Y at the end")

    expect_own_routes(browser.events(), cut=["/s?e=1&p=5&X19&Y6&Z0&"])


def shown(browser):
    """The panel's position, line, written position and serial link, as it shows them."""
    return [browser.text(i) for i in ("pos-x-steps", "pos-y-steps", "line-counter", "written-pos",
                                      "serial-state")]


def wait_shown(panel, browser, wanted, what, timeout=30):
    deadline = time.monotonic() + timeout
    while shown(browser) != wanted:
        panel.answerer.check()
        if time.monotonic() > deadline:
            raise CaseFailure(f"{what}: the panel shows {shown(browser)}, wanted {wanted}")
        time.sleep(0.05)


def restart_program(rig, answerer):
    """Ends Project1.exe and starts it again on the same prefix, serial pair and probe; opens the
    link again. Its registers start at 0 and it draws a new start id."""
    with answerer.lock:
        rig.restart()
        rig.expect_link_opened()


@case("window", "server", "commands", timeout=240,
      resets="the program restarts under two polling panels: port 80 refuses them meanwhile",
      programs=BOTH)
def panel_trusts_the_state_answer(rig):
    """Two browsers on the real program agree on its state; the program restarted under the open
    panel: no move goes out until the operator has confirmed where the machine stands."""
    rig.write_built_pages()
    rig.start()
    rig.expect_link_opened()
    answerer = TraceAnswerer(rig)
    browsers = []
    try:
        for name in ("desk", "phone"):
            (rig.casedir / name).mkdir()
            browsers.append(Browser(rig.casedir / name))
        run_two_panels(rig, [Panel(rig, b, answerer) for b in browsers])
    except CaseFailure as failure:
        if len(browsers) < 2:
            raise
        with answerer.lock:
            fields = rig.fields()
        raise CaseFailure(f"{failure}\nWindow1's line, step delay, X, Y, Z: {fields}\n"
                          f"desk: {describe_page(browsers[0], rig.casedir / 'desk')}\n"
                          f"phone: {describe_page(browsers[1], rig.casedir / 'phone')}") from None
    finally:
        answerer.stop()
        for browser in browsers:
            browser.close()


def run_two_panels(rig, panels):
    desk, phone = panels
    a, b = desk.browser, phone.browser

    # The desk's panel: Set position, then a jog of 10 steps X+.
    a.open("/")
    desk.wait_ready()
    desk.set_position(5, 5, 0)
    a.check('input[name="jog-size"][value="10"]')
    a.click("#jog-x-plus")
    desk.wait_text("motion-text", "jog X\\+10 done", "the jog's end")
    desk.expect_moves(0, steps(5, 5, 15, 5), "the jog X+10")
    wait_shown(desk, a, ["15", "5", "1", "X 15, Y 5", "open"], "the desk after the jog")

    # A second browser opened now shows what the program holds, not zeros, and the desk's Set
    # position, which the program keeps, confirms it too; its own Set position of the same point
    # writes nothing.
    b.open("/")
    phone.wait_ready()
    wait_shown(phone, b, ["15", "5", "1", "X 15, Y 5", "open"], "the second browser on opening")
    phone.wait(f"!{by_id('jog-x-plus')}.disabled", "the second browser confirmed by the program")
    expect_equal(b.eval(f"{by_id('alert')}.hidden"), True, "the second browser's alert")
    expect_equal([b.eval(f"{by_id('set-' + axis)}.value") for axis in "xyz"], ["15", "5", "0"],
                 "the second browser's Set position offers the registers")
    b.click("#set-position")
    phone.wait(f"!{by_id('jog-x-plus')}.disabled", "the second browser's moves after Set position")
    expect_equal(rig.serial.count(), len(steps(5, 5, 15, 5)), "serial bytes after the second "
                 "browser's Set position")

    # The program restarts under both open panels, once it has saved where the jog left the
    # machine (a move's end saves at most once a second, the rest within that second).
    wait_record(rig, ["x=15", "y=5"], "the run record before the restart")
    restart_program(rig, desk.answerer)
    for panel, browser, name in ((desk, a, "the desk"), (phone, b, "the second browser")):
        panel.wait_text("alert", "restarted", f"{name} seeing the restart")
        panel.wait_text("log", "program restarted \\(start id [0-9a-f]{16} → [0-9a-f]{16}\\)",
                        f"{name}'s log of the restart")
        expect(browser.eval(f"{by_id('jog-x-plus')}.disabled"), f"{name}: jogging blocked")
        expect_equal([browser.eval(f"{by_id('set-' + axis)}.value") for axis in "xyz"],
                     ["15", "5", "0"], f"{name}: Set position offers the position the program saved")
    wait_shown(desk, a, ["0", "0", "0", "X 0, Y 0", "open"], "the desk after the restart")

    # The next jog is refused: by the button, and by an arrow key with keyboard jogging on.
    sent = len(desk.motion_urls())
    bytes_before = rig.serial.count()
    a.eval(f"{by_id('keyboard-jog')}.checked = true; "
           "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight'})); true")
    desk.wait_polls(desk.ready_polls() + 2)
    expect_equal(desk.motion_urls()[sent:], [], "motion requests after the restart")
    expect_equal(rig.serial.count(), bytes_before, "serial bytes after the restart")
    with desk.answerer.lock:
        fields = rig.fields()
    # The restarted program has parsed no motion request: Window1's line, X and Y show nothing.
    expect_equal([fields[0], fields[2], fields[3]], [rig.unset] * 3,
                 "Window1's line, X and Y after the restart")

    # Confirmed, the desk jogs on from the written position.
    a.click("#set-position")
    desk.wait(f"!{by_id('jog-x-plus')}.disabled", "moves allowed after confirming")
    a.click("#jog-x-plus")
    desk.wait(f"{by_id('pos-x-steps')}.textContent === '25' && !{by_id('jog-x-plus')}.disabled",
              "the jog after the restart")
    expect_equal(desk.motion_urls()[sent:], ["/s?e=0&X15&Y5&Z0&", "/s?e=1&p=5&X25&Y5&Z0&"],
                 "the desk's requests after the restart")
    desk.expect_moves(bytes_before, steps(15, 5, 25, 5), "the jog after the restart")
    wait_shown(phone, b, ["25", "5", "1", "X 25, Y 5", "open"], "the second browser after the jog")
    for browser in (a, b):
        expect_own_routes_across_restart(browser.events())


def expect_own_routes_across_restart(events):
    """Every request went to one of the pages' own routes; only state polls failed, while the
    program was down, and the only console errors are theirs."""
    strays = [r for r in events["requests"]
              if r["method"] != "GET" or not r["url"].startswith(BASE)
              or not OWN_ROUTES.fullmatch(r["url"][len(BASE):])]
    expect(not strays, f"requests off the pages' own routes: {strays}")
    expect_equal([f for f in events["failed"] if not f.startswith(BASE + "/q:")], [],
                 "requests that failed, other than state polls")
    expect_equal([e for e in events["errors"] if not e.startswith("Failed to load resource")], [],
                 "console errors")
