"""The harness side of the page driver (pages/test/e2e/panel_driver.js): headless Chromium on a
page served by the program, one JSON command out, one JSON answer back."""

import base64
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from lib.expect import CaseFailure

ROOT = Path(__file__).resolve().parents[3]
DRIVER = ROOT / "pages" / "test" / "e2e" / "panel_driver.js"


class Browser:
    def __init__(self, log_dir, base="http://127.0.0.1", resolve=None):
        """`resolve`: Chromium's host resolver rules ("MAP name address, ..."), so that a name
        the case gives the PC or another site reaches an address in the case's own namespace."""
        chromium = shutil.which("chromium")
        node = shutil.which("node")
        if chromium is None or node is None:
            raise CaseFailure("chromium or node is not on PATH: run scripts/install-deps.sh")
        if not (ROOT / "pages" / "node_modules" / "playwright-core").is_dir():
            raise CaseFailure("pages/node_modules has no playwright-core: "
                              "run scripts/install-deps.sh")
        log_dir = Path(log_dir)
        self.profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=log_dir)
        # No display: headless Chromium needs none, and must not open windows on the Wine's Xvfb.
        env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        with open(log_dir / "browser.log", "ab") as log:
            resolving = ["--resolve", resolve] if resolve else []
            self.process = subprocess.Popen(
                [node, str(DRIVER), "--chromium", chromium, "--profile", self.profile,
                 "--base", base, *resolving],
                cwd=ROOT / "pages", env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=log)
        self._answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self._answers.put(line.decode("utf-8", errors="replace"))
        self._answers.put(None)

    def call(self, op, timeout=60.0, meanwhile=None, **args):
        """Runs one command; its value. `meanwhile()` is called every 0.1 s while the browser
        works, so a failure elsewhere (a box answerer's) ends the wait at once by raising."""
        try:
            self.process.stdin.write((json.dumps({"op": op, **args}) + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError) as error:
            raise CaseFailure(f"the browser driver has ended ({error}); command {op}") from error
        deadline = time.monotonic() + timeout
        while True:
            if meanwhile is not None:
                meanwhile()
            try:
                answer = self._answers.get(timeout=0.1)
                break
            except queue.Empty:
                if time.monotonic() > deadline:
                    raise CaseFailure(f"the browser driver gave no answer to {op} {args} "
                                      f"within {timeout} s") from None
        if answer is None:
            raise CaseFailure(f"the browser driver ended while running {op} {args} "
                              "(see browser.log)")
        result = json.loads(answer)
        if not result["ok"]:
            raise CaseFailure(f"browser: {op} {args}: {result['error']}")
        return result["value"]

    # The commands.
    def open(self, path=None, url=None):
        """Loads `path` on the base, or `url`; (status, headers, body bytes) of its answer."""
        value = self.call("open", path=path, url=url)
        return value["status"], value["headers"], base64.b64decode(value["body"])

    def click(self, selector):
        self.call("click", selector=selector)

    def check(self, selector):
        self.call("check", selector=selector)

    def fill(self, selector, value):
        self.call("fill", selector=selector, value=value)

    def wait(self, expression, what, timeout=30.0, meanwhile=None):
        """Waits until `expression` is truthy in the page; its value. Fails naming `what`."""
        try:
            return self.call("wait", timeout=timeout + 10, meanwhile=meanwhile,
                             expression=expression, timeoutMs=int(timeout * 1000))
        except CaseFailure as failure:
            raise CaseFailure(f"{what}: {failure}") from None

    def eval(self, expression):
        return self.call("eval", expression=expression)

    def viewport(self, width, height):
        self.call("viewport", width=width, height=height)

    def press(self, selector):
        """Presses the mouse on `selector` and holds it down until lift()."""
        self.call("press", selector=selector)

    def lift(self):
        self.call("lift")

    def text(self, element_id):
        return self.eval(f"document.getElementById({json.dumps(element_id)}).textContent")

    def screenshot(self, path):
        return self.call("screenshot", path=str(path))

    def events(self):
        """Every request the page made ({method, url}), the URLs of those answered whole, console
        errors, failed loads, the requests of a page that an `open` left (cut by it, not failed)
        and every answer's status ({url, status})."""
        return self.call("events")

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b'{"op": "quit"}\n')
                self.process.stdin.flush()
            except (BrokenPipeError, ValueError):
                pass
            # The driver closes Chromium on quit, and playwright does on SIGTERM; SIGKILL is last.
            for end in (None, self.process.terminate, self.process.kill):
                if end is not None:
                    end()
                try:
                    self.process.wait(15)
                    return
                except subprocess.TimeoutExpired:
                    pass
