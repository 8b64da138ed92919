"""The machine's setup kept by the program, in the local application data folder of its user."""

import json
import re

from lib import http
from lib.browser import Browser
from lib.cases import BOTH, case
from lib.expect import CaseFailure, expect, expect_equal


def answer_json(exchange, what, status="200 OK"):
    """The JSON body of a whole answer with `status`, closed in order."""
    if exchange.end != "eof":
        raise CaseFailure(f"{what}: the connection ended with {exchange.end} ({exchange.error})")
    head, _, body = exchange.data.partition(b"\r\n\r\n")
    expect_equal(head.split(b"\r\n")[0].decode(), f"HTTP/1.1 {status}", f"{what}: the status")
    length = re.search(rb"\r\nContent-Length: (\d+)", head)
    expect(length is not None and int(length.group(1)) == len(body),
           f"{what}: Content-Length {length and length.group(1)} against a body of {len(body)}")
    return json.loads(body)


def write(key, value, what, status="200 OK"):
    return answer_json(http.get(http.line(f"GET /u?k={key}&v={value} HTTP/1.1")), what, status)


def read_setup(what):
    return answer_json(http.get(http.line("GET /v HTTP/1.1")), what)


def setup_version(what):
    return answer_json(http.get(http.line("GET /q HTTP/1.1")), what)["setupVersion"]


def panel_shows(rig, expression, what):
    """Opens the real panel in a new headless Chromium profile, waits until `expression` holds
    in it, and closes it."""
    browser = Browser(rig.casedir)
    try:
        browser.open("/")
        browser.wait(expression, what, timeout=30)
    finally:
        browser.close()


@case("server", "setup", programs=BOTH)
def survive_a_restart(rig):
    """What is written is on the disk at once, and the next run of the program starts with it;
    so does the panel of a browser that never saw it written."""
    rig.write_built_pages()
    rig.start()
    expect_equal(read_setup("the first run's setup"), {"version": 0, "notice": "", "entries": {}},
                 "the setup of a first run")
    write("workX", "5010", "work zero X")
    write("workY", "5000", "work zero Y")
    write("dwellUnit", "ms", "the dwell unit")
    answer = write("note", "a%20b%3Dc", "a value with a space and '='")
    expect_equal(answer["ok"], True, "the write's outcome")
    write("dwellUnit", "", "the dwell unit removed")
    refused = write("work%20X", "1", "a bad key", status="400 Bad Request")
    expect_equal(refused["reason"], "a key is 1 to 32 letters, digits, '.', '_' or '-'",
                 "the bad key's reason")
    file = rig.settings_folder / "settings.txt"
    expect_equal(file.read_text(), "redo-velto settings 1\nversion 5\nnote=a b=c\nworkX=5010\n"
                                   "workY=5000\nend 3\n", "the settings file")
    expect(not (rig.settings_folder / "settings.txt.new").exists(), "a new file left beside it")
    expect_equal(setup_version("the state answer"), 5, "the state answer's setup version")

    rig.restart()
    expect_equal(read_setup("the setup after a restart"),
                 {"version": 5, "notice": "",
                  "entries": {"note": "a b=c", "workX": "5010", "workY": "5000"}},
                 "the setup after a restart")
    expect_equal(setup_version("the state answer after a restart"), 5,
                 "the setup version after a restart")
    panel_shows(rig, "/Work zero at X 5010, Y 5000/.test(document.getElementById('work-text')"
                     ".textContent)", "the panel's work zero after a restart")
    write("workX", "7000", "work zero X after the restart")
    rig.restart()
    expect_equal(read_setup("the setup after a second restart")["entries"]["workX"], "7000",
                 "work zero X after a second restart")


@case("window", "server", "setup", programs=BOTH)
def damaged_file(rig):
    """A damaged settings file: the program starts from the defaults, says so, keeps the file
    aside, and saves anew; no box, no crash. The panel shows the notice."""
    rig.write_built_pages()
    rig.settings_folder.mkdir(parents=True, exist_ok=True)
    damaged = b"redo-velto settings 1\nversion 9\nworkX=50\x00\x00\x00\x00"
    (rig.settings_folder / "settings.txt").write_bytes(damaged)
    rig.start()
    rig.expect_no_boxes("with a damaged settings file")
    setup = read_setup("the setup from a damaged file")
    expect_equal(setup["entries"], {}, "the entries from a damaged file")
    expect_equal(setup["version"], 0, "the version from a damaged file")
    file = rig.setup_file_shown()
    expect_equal(setup["notice"].lower(),
                 (f"At start the settings file {file} was damaged: it is kept as "
                  f"{file}.damaged, and the program started from the defaults.").lower(),
                 "the notice")
    expect_equal((rig.settings_folder / "settings.txt.damaged").read_bytes(), damaged,
                 "the damaged file kept aside")
    expect(not (rig.settings_folder / "settings.txt").exists(), "the damaged file left in place")
    expect(rig.window_works(), "Window1 works")
    panel_shows(rig, "!document.getElementById('setup-notice').hidden && /settings\\.txt was "
                     "damaged/.test(document.getElementById('setup-notice').textContent)",
                "the panel's notice of the damaged file")

    write("workX", "5010", "work zero X after the damaged file")
    expect_equal((rig.settings_folder / "settings.txt").read_text(),
                 "redo-velto settings 1\nversion 1\nworkX=5010\nend 1\n", "the new settings file")
    expect_equal((rig.settings_folder / "settings.txt.damaged").read_bytes(), damaged,
                 "the damaged file after a save")
    rig.restart()
    expect_equal(read_setup("the setup after a restart"),
                 {"version": 1, "notice": "", "entries": {"workX": "5010"}},
                 "the setup after a restart")
