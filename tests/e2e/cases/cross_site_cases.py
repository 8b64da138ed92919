"""A page of another origin attacks the program through the operator's browser, and a client names
the PC under a foreign name (DNS rebinding): neither moves the machine, sets its position,
switches an output or writes its setup, and each of their requests is answered 403, while the
operator's own panel and curl still drive it. The PC is reached as a phone or a second PC
reaches it: by its LAN name and by a private IP, over plain http (where browsers send no
Sec-Fetch-*), and by 127.0.0.1."""

import http.server
import json
import threading
import time

from cases.panel_cases import Panel
from lib import lan
from lib.browser import Browser
from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_equal
from lib.http import Curl, Exchange, body_of, expect_answer, expect_refused, get
from lib.moves import steps
from lib.rig import INPUT_COM
from lib.trace_answerer import TraceAnswerer

PC_IP = "192.168.77.20"  # the PC on the LAN, an address on the case's own loopback
ATTACKER_IP = "192.168.77.30"  # another host on the same LAN, serving the attacker's site
DNS_SUFFIX = "fritz.box"  # what a home router hands out; the program learns it from the system
ATTACKER_NAME = "evil.example"
ATTACKER_PORT = 8000

# What a page on any site can make a browser send without asking: an image, a no-cors fetch, a
# form submitted into a hidden frame, a frame, and an image that another site redirects (302) to
# the program. Each waits for the last to end, so the program meets them one at a time.
ATTACKS = [
    ("img", "/?a=1A"),                    # parallel-port output 1
    ("img", "/s?e=5&p=0&X50&Y0&Z0"),      # a 50-step move
    ("fetch", "/s?e=0&X1000&Y0&Z0&"),     # rewrites the position registers without a step
    ("fetch", "/?a=1c"),                  # output 2
    ("form", "/s?e=7&p=0&X40=&Y0=&Z0="),  # a 40-step move, as a form's GET makes it
    ("iframe", "/s?e=8&p=0&X30&Y0&Z0&"),  # a 30-step move
    ("redirect", "/s?e=0&X1000&Y1000&Z0&"),  # set position, through another site's 302
    ("img", "/u?k=workX&v=666"),          # the work zero moved in the machine's setup
    ("fetch", "/u?k=limitX&v=999999"),    # a travel limit widened
    ("img", "/j"),                        # "!": closes the serial link
    ("fetch", "/g?7"),                    # Hold to run
    ("fetch", "/o?COM2"),                 # ">" on another port, once the link were closed
]

ATTACK_PAGE = """<!doctype html>
<meta charset="utf-8"><title>another site</title>
<iframe name="sink" hidden></iframe>
<form id="form" method="GET" target="sink">
  <input name="e" value="7"><input name="p" value="0">
  <input name="X40" value=""><input name="Y0" value=""><input name="Z0" value="">
</form>
<script>
const target = %(target)s;
document.getElementById('form').action = target + '/s';
const settle = (promise) => Promise.race([promise, new Promise((r) => setTimeout(r, 20000))]);
const img = (src) => new Promise((resolve) => {
  const image = new Image();
  image.onload = image.onerror = resolve;
  image.src = src;
});
const form = () => new Promise((resolve) => {
  document.querySelector('iframe').onload = resolve;
  document.getElementById('form').submit();
});
const frame = (src) => new Promise((resolve) => {
  const f = document.createElement('iframe');
  f.onload = f.onerror = resolve;
  f.src = src;
  document.body.appendChild(f);
});
window.attacked = (async () => {
  for (const [how, path] of %(attacks)s) {
    if (how === 'img') await settle(img(target + path));
    if (how === 'fetch') await settle(fetch(target + path, { mode: 'no-cors' }).catch(() => {}));
    if (how === 'form') await settle(form());
    if (how === 'iframe') await settle(frame(target + path));
    if (how === 'redirect') {
      await settle(img('/redirect?to=' + encodeURIComponent(target + path)));
    }
  }
  window.attackDone = true;
})();
</script>
"""

# Raw requests that name the PC as a rebinding page would reach it: a name of the attacker's.
REBOUND = [b"GET /s?e=9&p=0&X30&Y0&Z0& HTTP/1.1\r\nHost: evil.example\r\n\r\n",
           b"GET /?a=1S HTTP/1.1\r\nHost: evil.example:80\r\n\r\n",
           b"GET /q HTTP/1.1\r\nHost: rebind.attacker.example\r\n\r\n",
           b"GET /u?k=workY&v=1 HTTP/1.1\r\nHost: evil.example\r\n\r\n"]


class PageSite:
    """Another origin's web server, on a thread of its own, answering every GET with `page`; with
    `redirects`, /redirect?to=URL is a 302 to URL."""

    def __init__(self, address, page, redirects=False):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if redirects and self.path.startswith("/redirect?to="):
                    from urllib.parse import unquote
                    self.send_response(302)
                    self.send_header("Location", unquote(self.path[len("/redirect?to="):]))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(address, Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class AttackSite(PageSite):
    """The attack page on `target`, and /redirect?to=URL, a 302 to URL."""

    def __init__(self, address, target):
        page = (ATTACK_PAGE % {"target": json.dumps(target),
                               "attacks": json.dumps([list(a) for a in ATTACKS])}).encode()
        super().__init__(address, page, redirects=True)


def out32_lines(rig):
    return rig.out32_log.read_text().split() if rig.out32_log.exists() else []


def expect_untouched(rig, answerer, fields, what):
    """No port value, no box, no serial byte, Window1's registers and link as they were, no
    setting written. Natively no recording port library sees the outputs: there the pty, the
    state answer's registers and link, and the setup file judge it."""
    if rig.kind == "wine":
        expect_equal(out32_lines(rig), [], f"Out32 calls after {what}")
    expect_equal(answerer.texts, [], f"steps (boxes answered) after {what}")
    expect_equal(rig.serial.data(), b"", f"serial bytes after {what}")
    with answerer.lock:
        expect_equal(rig.fields(), fields, f"Window1's line, step delay, X, Y, Z after {what}")
        rig.expect_link_buttons(True, f"the link after {what}")
        expect_equal(rig.text(INPUT_COM), "COM1", f"inputCom after {what}")
    expect(not (rig.settings_folder / "settings.txt").exists(),
           f"a settings file written after {what}")


# Wine only: its outputs are read from the recording port library (Out32).
@case("window", "server", "commands", "port_output", timeout=420)
def another_site_cannot_drive_the_machine(rig):
    lan.add_addresses(PC_IP, ATTACKER_IP)
    pc_name = lan.use_dns_suffix(DNS_SUFFIX, rig.casedir)
    resolve = f"MAP {pc_name} {PC_IP}, MAP {ATTACKER_NAME} {ATTACKER_IP}"
    pages = rig.write_built_pages()
    rig.start()
    rig.expect_link_opened()
    answerer = TraceAnswerer(rig)
    with answerer.lock:
        fields = rig.fields()
    # The same attack page against the program reached three ways: by 127.0.0.1 from another
    # loopback address (Chromium sends Sec-Fetch-* there), and by the PC's LAN name and its
    # private IP from a site on another LAN host (no Sec-Fetch-*: only Referer tells).
    targets = [(f"http://{pc_name}", (ATTACKER_IP, ATTACKER_PORT),
                f"http://{ATTACKER_NAME}:{ATTACKER_PORT}/"),
               (f"http://{PC_IP}", (ATTACKER_IP, ATTACKER_PORT + 1),
                f"http://{ATTACKER_IP}:{ATTACKER_PORT + 1}/"),
               ("http://127.0.0.1", ("127.0.0.2", ATTACKER_PORT), "http://127.0.0.2:8000/")]
    try:
        # Every target is attacked, and its figure printed, before the first failure is told.
        failures = []
        for target, address, url in targets:
            try:
                attack(rig, answerer, fields, target, address, url, resolve)
            except CaseFailure as failure:
                failures.append(failure)
        if failures:
            raise failures[0]
        for request in REBOUND:
            expect_refused(get(request, 30), f"{request!r}")
        time.sleep(1)
        expect_untouched(rig, answerer, fields, "requests naming the PC evil.example")
        for base in (f"http://{pc_name}", f"http://{PC_IP}"):
            operate(rig, answerer, pages, base, resolve)
        scripts(rig, answerer, pages)
    finally:
        answerer.stop()


def attack(rig, answerer, fields, target, address, url, resolve):
    site = AttackSite(address, target)
    browser = Browser(rig.casedir, resolve=resolve)
    try:
        status, _, _ = browser.open(url=url)
        expect_equal(status, 200, f"status of the other site's page {url}")
        browser.wait("window.attackDone === true", f"the attacks of {url} on {target}",
                     timeout=120, meanwhile=answerer.check)
        # Every attack reached the program, and was answered 403: the checks below are not passed
        # by requests never made.
        events = browser.events()
        answers = {r["url"]: r["status"] for r in events["responses"] if r["url"].startswith(target)}
        # An image's answer that is no image is blocked by the browser (ORB) before the page, or
        # playwright, sees its status: the program answered it, and what it did is checked below.
        for failure in events["failed"]:
            failed_url, _, error = failure.rpartition(": ")
            if failed_url.startswith(target) and error == "net::ERR_BLOCKED_BY_ORB":
                answers.setdefault(failed_url, "answered, blocked by ORB")
        time.sleep(1)  # a step or an output would have come by now
        with answerer.lock:
            now = rig.fields()
        print(f"figure: {url} against {target}: the program answered "
              f"{sorted(answers.items())}; then Out32 {out32_lines(rig)}, serial "
              f"{rig.serial.data()!r}, boxes {len(answerer.texts)}, fields {now}", flush=True)
        for how, path in ATTACKS:
            wanted = target + path
            expect(wanted in answers, f"{how}: the page did not make {wanted}; answers {answers}")
            allowed = [403, "answered, blocked by ORB"] if how in ("img", "redirect") else [403]
            expect(answers[wanted] in allowed,
                   f"the answer to the {how} attack {wanted}: {answers[wanted]}, wanted {allowed}")
        expect_untouched(rig, answerer, fields, f"the attacks of {url} on {target}")
    finally:
        browser.close()
        site.stop()


def operate(rig, answerer, pages, base, resolve):
    """The operator's own panel, opened from the program at `base`, still drives it."""
    browser = Browser(rig.casedir, base=base, resolve=resolve)
    try:
        panel = Panel(rig, browser, answerer)
        panel.expect_loaded("/c", pages["c"], "Redo-Velto: settings and help")
        browser.fill("#stepsPerMm", "1")
        browser.click("#save")
        # The program keeps the setup for every browser: at the second address it holds 1 already.
        panel.wait_text("settings-message", "^(Saved|Nothing changed)", f"saving the settings at {base}")
        panel.expect_loaded("/", pages["a"], "Redo-Velto control panel")
        panel.wait_ready()

        panel.set_position(5, 5, 0)
        start = rig.serial.count()
        browser.check('input[name="jog-size"][value="1"]')
        browser.click("#jog-x-plus")
        panel.wait_text("motion-text", "jog X\\+1 done", f"the jog's end at {base}")
        panel.expect_moves(start, steps(5, 5, 6, 5), f"the jog X+1 at {base}")

        start = rig.serial.count()
        browser.fill("#program-text", "G91 G0 X2\nY1\n")
        browser.click("#check")
        panel.wait_text("summary", "^2 lines, 2 moves, 3 steps", "the program's check")
        browser.click("#run")
        panel.wait_text("motion-text", "program from line 1 done", f"the program's end at {base}")
        panel.expect_moves(start, steps(6, 5, 8, 5) + steps(8, 5, 8, 6), f"the program at {base}")
        # Window1's line is the program's last G-code line.
        expect_equal(panel.window_fields(), ["2", "8", "6"],
                     f"Window1's line, X, Y after the program at {base}")

        before = out32_lines(rig)
        browser.click('button.port[data-value="1"]')
        deadline = time.monotonic() + 20
        while out32_lines(rig) != before + ["888", "1"]:
            if time.monotonic() > deadline:
                raise CaseFailure(f"Out32 after the panel's Output 1 at {base}: {out32_lines(rig)}")
            time.sleep(0.05)
        refused = [r for r in browser.events()["responses"] if r["status"] == 403]
        expect_equal(refused, [], f"answers 403 to the panel's own requests at {base}")
    finally:
        browser.close()


def scripts(rig, answerer, pages):
    """A script without a browser's headers is obeyed as before."""
    start = rig.serial.count()
    moved = Curl("/s?e=4&p=0&X9&Y6&Z0&")
    Panel(rig, None, answerer).expect_moves(start, "B", "curl's move")
    expect_equal(moved.wait(30).status, 200, "status of curl's move")
    expect_equal(moved.body, body_of(pages["s"]), "curl's answer to the move")
    before = out32_lines(rig)
    expect_answer(Exchange(b"GET /?a=1S HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").wait(30),
                  pages["s"], "a raw output request, answered with the page of the last move")
    expect_equal(out32_lines(rig), before + ["888", "0"], "Out32 after a raw output request")


# What speculation rules on any site make Chromium fetch by itself: a move, output 1, the work
# zero, and renewals of Hold to run. Chromium sends them with Sec-Purpose: prefetch and
# Sec-Fetch-Site: none, with no Origin or Referer, to 127.0.0.1 and localhost alike.
PREFETCHED = (["/s?e=9&p=0&X50&Y0&Z0&", "/?a=1A", "/u?k=workX&v=666"]
              + [f"/g?{n}" for n in range(1, 6)])
WITNESS_PORT = 8081  # a recorder beside the program on the same host: it sees what Chromium sent

SPECULATION_PAGE = """<!doctype html>
<meta charset="utf-8"><title>another site, speculating</title>
<script type="speculationrules">%(rules)s</script>
<p>nothing to see</p>
"""


class Witness:
    """A recorder on `host`:WITNESS_PORT: every request's path and headers, answered 200."""

    def __init__(self, host):
        self.requests = []
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append((self.path, dict(self.headers.items())))
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((host, WITNESS_PORT), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class SpeculatingSite(PageSite):
    """Another origin's page whose speculation rules list `urls` for prefetch."""

    def __init__(self, address, urls):
        rules = json.dumps(
            {"prefetch": [{"source": "list", "urls": urls, "eagerness": "immediate"}]})
        super().__init__(address, (SPECULATION_PAGE % {"rules": rules}).encode())


@case("window", "server", "commands", "port_output", timeout=300, programs=BOTH)
def another_sites_prefetches_change_nothing(rig):
    """A page at 127.0.0.2 lists the program's changing routes in its speculation rules, once
    against http://127.0.0.1 and once against http://localhost: no byte, no output, no setting
    written, no register set. A recorder on the same host and another port, listed in the same
    rules, shows that Chromium did send the prefetches, and with which headers."""
    rig.start()
    rig.expect_link_opened()
    answerer = TraceAnswerer(rig)
    with answerer.lock:
        fields = rig.fields()
    try:
        for n, target in enumerate(("http://127.0.0.1", "http://localhost")):
            host = "127.0.0.1" if target.endswith("127.0.0.1") else "localhost"
            witness = Witness("127.0.0.1")
            urls = [target + path for path in PREFETCHED]
            marks = [f"http://{host}:{WITNESS_PORT}/witness{k}?e=9&p=0" for k in range(2)]
            site = SpeculatingSite(("127.0.0.2", ATTACKER_PORT + n), marks[:1] + urls + marks[1:])
            # localhost as 127.0.0.1 only: the program listens on IPv4, and Chromium's try of ::1
            # first would be refused with a reset.
            browser = Browser(rig.casedir, resolve="MAP localhost 127.0.0.1")
            try:
                status, _, _ = browser.open(url=f"http://127.0.0.2:{ATTACKER_PORT + n}/")
                expect_equal(status, 200, f"status of the speculating page against {target}")
                deadline = time.monotonic() + 60
                while len(witness.requests) < len(marks):
                    answerer.check()
                    if time.monotonic() > deadline:
                        raise CaseFailure(f"Chromium prefetched {len(witness.requests)} of the "
                                          f"recorder's {len(marks)} URLs listed beside {target}")
                    time.sleep(0.1)
                time.sleep(2)  # the prefetches of the program's routes, listed between, are done
                headers = {k.lower(): v for k, v in witness.requests[0][1].items()}
                print(f"figure: against {target} Chromium prefetched the recorder with "
                      f"Sec-Purpose {headers.get('sec-purpose')!r}, Sec-Fetch-Site "
                      f"{headers.get('sec-fetch-site')!r}, Origin {headers.get('origin')!r}, "
                      f"Referer {headers.get('referer')!r}; then Out32 "
                      f"{out32_lines(rig) if rig.kind == 'wine' else '(not recorded natively)'}, "
                      f"serial {rig.serial.data()!r}, boxes {len(answerer.texts)}", flush=True)
                expect("sec-purpose" in headers,
                       f"the recorder's prefetch has no Sec-Purpose: {headers}")
                expect_untouched(rig, answerer, fields, f"another site's prefetches of {target}")
            finally:
                browser.close()
                site.stop()
                witness.stop()
    finally:
        answerer.stop()
