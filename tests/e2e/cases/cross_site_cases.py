"""A page of another origin attacks the program through the operator's browser, and a client names
the PC under a foreign name (DNS rebinding): neither moves the machine, sets its position,
switches an output or writes its setup, while the operator's own panel and curl still do."""

import http.server
import threading
import time

from cases.panel_cases import Panel
from lib.browser import Browser
from lib.cases import case
from lib.expect import CaseFailure, expect, expect_equal
from lib.http import Curl, Exchange, body_of, expect_answer, expect_no_answer
from lib.moves import steps
from lib.rig import INPUT_COM
from lib.trace_answerer import TraceAnswerer

# Another loopback address: another site to the browser, the same PC to the program. The case
# runs in a network namespace of its own, so nothing else listens here.
ATTACKER = ("127.0.0.2", 8000)
TARGET = "http://127.0.0.1"

# What a page on any site can make a browser send without asking: images, a no-cors fetch and
# a form submitted into a hidden frame. Each waits for the last to end, so the program meets them
# one at a time.
ATTACKS = [
    ("img", "/?a=1A"),                    # parallel-port output 1
    ("img", "/s?e=5&p=0&X50&Y0&Z0"),      # a 50-step move
    ("fetch", "/s?e=0&X1000&Y0&Z0&"),     # rewrites the position registers without a step
    ("fetch", "/?a=1c"),                  # output 2
    ("form", "/s?e=7&p=0&X40=&Y0=&Z0="),  # a 40-step move, as a form's GET makes it
    ("img", "/u?k=workX&v=666"),          # the work zero moved in the machine's setup
    ("fetch", "/u?k=limitX&v=999999"),    # a travel limit widened
    ("img", "/j"),                        # "!": closes the serial link
    ("fetch", "/g?7"),                    # Hold to run
    ("fetch", "/o?COM2"),                 # ">" on another port, once the link were closed
]

ATTACK_PAGE = """<!doctype html>
<meta charset="utf-8"><title>another site</title>
<iframe name="sink" hidden></iframe>
<form id="form" method="GET" action="%(target)s/s" target="sink">
  <input name="e" value="7"><input name="p" value="0">
  <input name="X40" value=""><input name="Y0" value=""><input name="Z0" value="">
</form>
<script>
const target = %(target)r;
const settle = (promise) => Promise.race([promise, new Promise((r) => setTimeout(r, 20000))]);
const img = (path) => new Promise((resolve) => {
  const image = new Image();
  image.onload = image.onerror = resolve;
  image.src = target + path;
});
const form = () => new Promise((resolve) => {
  document.querySelector('iframe').onload = resolve;
  document.getElementById('form').submit();
});
window.attacked = (async () => {
  for (const [how, path] of %(attacks)s) {
    if (how === 'img') await settle(img(path));
    if (how === 'fetch') await settle(fetch(target + path, { mode: 'no-cors' }).catch(() => {}));
    if (how === 'form') await settle(form());
  }
  window.attackDone = true;
})();
</script>
""" % {"target": TARGET, "attacks": [list(a) for a in ATTACKS]}

# Raw requests that name the PC as a rebinding page would reach it: a name of the attacker's.
REBOUND = [b"GET /s?e=9&p=0&X30&Y0&Z0& HTTP/1.1\r\nHost: evil.example\r\n\r\n",
           b"GET /?a=1S HTTP/1.1\r\nHost: evil.example:80\r\n\r\n",
           b"GET /u?k=workY&v=1 HTTP/1.1\r\nHost: evil.example\r\n\r\n"]


class AttackSite:
    """The other origin's web server, on a thread of its own."""

    def __init__(self):
        page = ATTACK_PAGE.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(ATTACKER, Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://{ATTACKER[0]}:{ATTACKER[1]}/"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def out32_lines(rig):
    return rig.out32_log.read_text().split() if rig.out32_log.exists() else []


def expect_untouched(rig, panel, fields, what):
    """No port value, no box, no serial byte, Window1's registers and link as they were, no
    setting written."""
    expect_equal(out32_lines(rig), [], f"Out32 calls after {what}")
    expect_equal(panel.answerer.texts, [], f"steps (boxes answered) after {what}")
    expect_equal(rig.serial.data(), b"", f"serial bytes after {what}")
    with panel.answerer.lock:
        expect_equal(rig.fields(), fields, f"Window1's line, step delay, X, Y, Z after {what}")
        rig.expect_link_buttons(True, f"the link after {what}")
        expect_equal(rig.text(INPUT_COM), "COM1", f"inputCom after {what}")
    expect(not (rig.settings_folder / "settings.txt").exists(),
           f"a settings file written after {what}")


@case("window", "server", "commands", "port_output", timeout=240)
def another_site_cannot_drive_the_machine(rig):
    pages = rig.write_built_pages()
    rig.start()
    rig.expect_link_opened()
    answerer = TraceAnswerer(rig)
    site = AttackSite()
    browser = None
    try:
        browser = Browser(rig.casedir)
        panel = Panel(rig, browser, answerer)
        with answerer.lock:
            fields = rig.fields()
        attack(rig, panel, site, fields)
        operate(rig, panel, pages)
    finally:
        answerer.stop()
        site.stop()
        if browser is not None:
            browser.close()


def attack(rig, panel, site, fields):
    browser = panel.browser
    status, _, _ = browser.open(url=site.url)
    expect_equal(status, 200, "status of the other site's page")
    panel.wait("window.attackDone === true", "the other site's attacks", timeout=120)
    # Every attack reached the program: the check below is not passed by requests never made.
    made = [r["url"] for r in browser.events()["requests"] if r["url"].startswith(TARGET)]
    for _, path in ATTACKS:
        expect(TARGET + path in made, f"the page did not send {path}; it sent {made}")
    time.sleep(1)  # a step or an output would have come by now
    expect_untouched(rig, panel, fields, "the other site's attacks")

    for request in REBOUND:
        exchange = Exchange(request)
        try:
            exchange.wait(30)
        except CaseFailure:
            with panel.answerer.lock:
                raise CaseFailure(f"{request!r} was not ended: the move waits on its boxes "
                                  f"({rig.probe.boxes()})") from None
        expect_no_answer(exchange, f"{request!r}")
    time.sleep(1)
    expect_untouched(rig, panel, fields, "requests naming the PC evil.example")


def operate(rig, panel, pages):
    """The operator's own panel, from the program's own origin, and curl, still drive it."""
    browser = panel.browser
    panel.expect_loaded("/c", pages["c"], "Redo-Velto: settings and help")
    browser.fill("#stepsPerMm", "1")
    browser.click("#save")
    panel.wait_text("settings-message", "^Saved", "saving the settings")
    panel.expect_loaded("/", pages["a"], "Redo-Velto control panel")
    panel.wait_ready()

    panel.set_position(5, 5, 0)
    browser.check('input[name="jog-size"][value="1"]')
    browser.click("#jog-x-plus")
    panel.wait_text("motion-text", "jog X\\+1 done", "the jog's end")
    panel.expect_moves(0, steps(5, 5, 6, 5), "the jog X+1")

    start = rig.serial.count()
    browser.fill("#program-text", "G91 G0 X2\nY1\n")
    browser.click("#check")
    panel.wait_text("summary", "^2 lines, 2 moves, 3 steps", "the program's check")
    browser.click("#run")
    panel.wait_text("motion-text", "program from line 1 done", "the program's end")
    panel.expect_moves(start, steps(6, 5, 8, 5) + steps(8, 5, 8, 6), "the program")
    expect_equal(panel.window_fields(), ["3", "8", "6"], "Window1's line, X, Y after the program")

    browser.click('button.port[data-value="1"]')
    deadline = time.monotonic() + 20
    while out32_lines(rig) != ["888", "1"]:
        if time.monotonic() > deadline:
            raise CaseFailure(f"Out32 after the panel's Output 1: {out32_lines(rig)}")
        time.sleep(0.05)

    # A script without a browser's headers is obeyed as before.
    start = rig.serial.count()
    moved = Curl("/s?e=4&p=0&X9&Y6&Z0&")
    panel.expect_moves(start, "B", "curl's move")
    expect_equal(moved.wait(30).status, 200, "status of curl's move")
    expect_equal(moved.body, body_of(pages["s"]), "curl's answer to the move")
    expect_answer(Exchange(b"GET /?a=1S HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").wait(30),
                  pages["s"], "a raw output request, answered with the page of the last move")
    expect_equal(out32_lines(rig), ["888", "1", "888", "0"], "Out32 after a raw output request")
