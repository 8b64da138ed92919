"""The end of a run, and a run that cannot have port 80."""

import errno
import re
import socket
import subprocess
import time

from lib import http
from lib.cases import BOTH, case
from lib.expect import CaseFailure, CaseSkip, expect, expect_equal
from lib.rig import TITLE


# Wine only: the window's own close box.
@case("window", "commands")
def close_box_ends_with_exit_code_0(rig):
    """Arguments change nothing; the close box ends the run with 0, the serial link still open."""
    rig.start(args=["/s?e=1&X5", "--port", "81", "C:\\a"])
    expect_equal(rig.fields(), ["", "", "", "", ""], "the fields after a start with arguments")
    expect(http.listening(), "port 80 listens after a start with arguments")
    rig.expect_link_opened()
    rig.probe.click_close_box(rig.main)
    expect_equal(rig.wait_exit(30), 0, "the exit code after the close box")
    expect(not rig.probe.find(TITLE, 0)["ok"], "Window1 is gone")


# Wine only: a second Window1 beside the first.
@case("window", "server")
def second_copy(rig):
    """A second copy runs like the first, but port 80 stays the first copy's."""
    rig.start()
    second = rig.prefix.start(rig.bin / "Project1.exe", cwd=rig.bin, log_name="second.log",
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while rig.probe.count(TITLE) < 2:
            if second.poll() is not None:
                raise CaseFailure(f"the second copy ended with exit code {second.returncode}")
            if time.monotonic() > deadline:
                raise CaseFailure("the second copy showed no window within 60 s")
            time.sleep(0.05)
        rig.expect_no_boxes("with two copies running")
        http.expect_answer(http.get(b"GET / HTTP/1.1\r\n\r\n"), rig.page("a"),
                           "GET / with two copies running")
        # Once the first copy ends, nothing listens: the second never bound port 80.
        rig.program.kill()
        rig.program.wait(30)
        deadline = time.monotonic() + 30
        while http.listening() and time.monotonic() < deadline:
            time.sleep(0.05)
        expect(not http.listening(), "port 80 listens after the first copy ended")
        expect(second.poll() is None, "the second copy still runs")
    finally:
        if second.poll() is None:
            second.kill()
        second.wait(30)


@case("window", "server", "commands", resets="a connection to port 80 where nothing listens",
      programs=BOTH)
def port_80_taken(rig):
    """Project1.exe keeps its window working without the server; redo-velto-server, which is
    nothing but the server, says why on its log and ends with exit code 1."""
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        holder.bind(("0.0.0.0", http.PORT))
    except OSError as error:
        raise CaseSkip(f"port 80 cannot be taken here for the case ({error})") from None
    holder.listen(5)
    try:
        rig.start(wait_server=False)
        if rig.kind == "wine":
            rig.expect_no_boxes("with port 80 taken")
            expect(rig.window_works(), "Window1 works with port 80 taken")
        else:
            expect_equal(rig.wait_exit(30), 1, "redo-velto-server's exit code with port 80 taken")
            log = rig.log_text()
            expect(f"cannot listen on 0.0.0.0:{http.PORT}: " in log,
                   f"redo-velto-server's log does not say it cannot listen: {log!r}")
    finally:
        holder.close()
    # With the other listener gone, nothing listens: the program did not bind and does not retry.
    expect(not http.listening(), "something listens on port 80 after the other listener closed")
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    code = probe.connect_ex(("127.0.0.1", http.PORT))
    probe.close()
    expect_equal(errno.errorcode.get(code, code), "ECONNREFUSED", "a connection to port 80")
    if rig.kind == "wine":  # the window's commands still work; natively there is no window
        rig.expect_link_opened()


# Wine only: the Win32 fault report box.
@case("window")
def fault_report(rig):
    """An unhandled fault shows one report owned by Window1, then the process ends."""
    rig.start(wait_server=False, program="Project1-fault.exe")  # writes to address 0 after 1 s
    report = rig.wait_box(lambda box: box["caption"].endswith("Application error"),
                          "box captioned \"... Application error\"")
    expect_equal(report["owner"], rig.main, "the owner of the report")
    expect(report["icon"], "the report shows the stop icon")
    lines = report["text"].replace("\r\n", "\n").split("\n")
    pattern = [r"Code: (0x)?[0-9A-Fa-f]+", r"Description: ACCESS VIOLATION\b.*\bWRITE\b.*",
               r"Application: Project1\.exe", r"", r"Exception address: (0x)?[0-9A-Fa-f]+"]
    if len(lines) != len(pattern) or not all(
            re.fullmatch(wanted, seen) for wanted, seen in zip(pattern, lines)):
        raise CaseFailure(f"the report's text:\n  seen:   {lines!r}\n  wanted: {pattern!r}")
    code = int(lines[0].split()[1], 16)
    expect_equal(hex(code), hex(0xC0000005), "the exception code in the report")
    rig.probe.close_box(report["hwnd"])
    exit_code = rig.wait_exit(30)
    expect(exit_code != 0, "the process ends with a non-zero exit code after a fault")
    expect(not rig.probe.find(TITLE, 0)["ok"], "Window1 is gone after the report")
