"""The end of a run, and a run that cannot have port 80."""

import errno
import socket

from lib import http
from lib.cases import case
from lib.expect import CaseSkip, expect, expect_equal
from lib.rig import TITLE


@case("window")
def close_box_ends_with_exit_code_0(rig):
    rig.start(wait_server=False)
    rig.probe.click_close_box(rig.main)
    expect_equal(rig.wait_exit(30), 0, "the exit code after the close box")
    expect(not rig.probe.find(TITLE, 0)["ok"], "Window1 is gone")


@case("window", "server", "commands")
def port_80_taken(rig):
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        holder.bind(("0.0.0.0", http.PORT))
    except OSError as error:
        raise CaseSkip(f"port 80 cannot be taken here for the case ({error})") from None
    holder.listen(5)
    try:
        rig.start(wait_server=False)
        rig.expect_no_boxes("with port 80 taken")
        expect(rig.probe.info(rig.main)["enabled"], "Window1 works with port 80 taken")
    finally:
        holder.close()
    # With the other listener gone, nothing listens: the program did not bind and does not retry.
    expect(not http.listening(), "something listens on port 80 after the other listener closed")
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    code = probe.connect_ex(("127.0.0.1", http.PORT))
    probe.close()
    expect_equal(errno.errorcode.get(code, code), "ECONNREFUSED", "a connection to port 80")
    rig.expect_link_opened()  # the window's commands still work
