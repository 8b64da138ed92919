"""The amd64 .deb as an operator gets it, without installing it: unpacked with dpkg-deb -x into the
case's own folder (this machine's system is never changed), its unit checked offline, its pages
put in place by its own installer, and its program started as the unit's ExecStart starts it,
as an unprivileged user holding only CAP_NET_BIND_SERVICE for port 80. Then the panel drives it
from headless Chromium: the link opened, a jog of 10 steps with each box closed from the panel,
and the bytes found on the pty."""

import os
import pwd
import shlex
import shutil
import subprocess
from pathlib import Path

from lib.browser import ROOT, Browser
from lib.cases import case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.serial_pty import SerialPair

UNIT = "redo-velto-server.service"
USER = "nobody"  # any user but root: the capability is all the program gets


def run(command, what, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=240, **options)
    if result.returncode != 0:
        raise CaseFailure(f"{what}: {shlex.join(map(str, command))} ended with "
                          f"{result.returncode}:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
    return result.stdout


def the_deb(casedir):
    """RV_E2E_DEB, or the amd64 package made now by scripts/package-deb.sh."""
    given = os.environ.get("RV_E2E_DEB")
    if given:
        return Path(given)
    env = {**os.environ, "RV_DEB_ARCHES": "amd64", "RV_PACKAGE_BUILD": str(casedir / "build")}
    run([ROOT / "scripts" / "package-deb.sh", casedir / "dist"], "making the .deb", env=env)
    debs = sorted((casedir / "dist").glob("redo-velto-server_*_amd64.deb"))
    expect_equal(len(debs), 1, "packages package-deb.sh made")
    return debs[0]


def verify_unit(root):
    """systemd-analyze verify in the unpacked root, beside this system's own units (verify
    needs the units it names: multi-user.target and the like), as tests/service does."""
    units = root / "usr/lib/systemd/system"
    for unit in Path("/usr/lib/systemd/system").iterdir():
        if unit.is_file() and not (units / unit.name).exists():
            shutil.copy(unit, units / unit.name)
    result = subprocess.run(["systemd-analyze", "verify", "--man=no", f"--root={root}", UNIT],
                            capture_output=True, text=True, timeout=60)
    said = (result.stdout + result.stderr).strip()
    expect_equal((result.returncode, said), (0, ""), "systemd-analyze verify of the package's unit")


def exec_start(root):
    """The unit's ExecStart as words, every absolute path moved into the unpacked root."""
    lines = [line for line in (root / "usr/lib/systemd/system" / UNIT).read_text().splitlines()
             if line.startswith("ExecStart=")]
    expect_equal(len(lines), 1, "ExecStart lines of the unit")
    words = shlex.split(lines[0].removeprefix("ExecStart="))
    return [str(root) + word if word.startswith("/") else word for word in words]


def install_pages(root, pages):
    """The package's installer, as postinst runs it; its lines."""
    return run([root / "usr/libexec/redo-velto-server/install-pages", pages],
               "the package's install-pages").splitlines()


def check_page_rule(root, pages):
    """A first install copies the pages; a page the operator changed is kept by the next."""
    first = install_pages(root, pages)
    expect_equal(sum("copied from" in line for line in first), 3, f"a first install: {first}")
    shipped = root / "usr/share/redo-velto-server/pages"
    (pages / "c").write_bytes(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nmy")
    again = install_pages(root, pages)
    expect(any(line.startswith(f"{pages}/c kept") for line in again), f"the changed c: {again}")
    expect_equal(sum("already: unchanged" in line for line in again), 2, f"a and s: {again}")
    expect_equal((pages / "a").read_bytes(), (shipped / "a").read_bytes(), "page a installed")
    (pages / "c").unlink()
    install_pages(root, pages)
    expect_equal((pages / "c").read_bytes(), (shipped / "c").read_bytes(), "page c once deleted")


@case("server", "commands", "setup", timeout=300, programs=("native",))
def unpacked_and_driven_from_the_panel(rig):
    from cases.boxes_cases import NoOne, serial_bytes, wait_panel_box
    from cases.panel_cases import Panel, describe_page
    casedir = Path(rig.casedir)
    deb = the_deb(casedir)
    root = casedir / "root"
    run(["dpkg-deb", "-x", deb, root], "unpacking the .deb")
    verify_unit(root)

    command = exec_start(root)
    expect_equal(command[0], f"{root}/usr/bin/redo-velto-server", "the program ExecStart starts")
    state = root / "var/lib/redo-velto"
    pages = state / "pages"
    pages.mkdir(parents=True)
    check_page_rule(root, pages)

    # The user owns the state folder, as StateDirectory= makes it, and the pty; the folders
    # above are only passed through.
    user = pwd.getpwnam(USER)
    for path in (state, pages, *pages.iterdir()):
        os.chown(path, user.pw_uid, user.pw_gid)
    for folder in [casedir, *casedir.parents]:
        folder.chmod(folder.stat().st_mode | 0o011)
        if folder == Path("/tmp"):
            break
    rig.serial = SerialPair(casedir / "com1", casedir / "socat.log")
    os.chown(os.path.realpath(rig.serial.link), user.pw_uid, user.pw_gid)
    # The serial mapping is what a drop-in adds; the unit names no port.
    service = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
               "--inh-caps=-all,+net_bind_service", "--ambient-caps=-all,+net_bind_service",
               "--bounding-set=-all,+net_bind_service", "--no-new-privs", "--"]
    rig.log = open(casedir / "program.log", "wb")
    rig.program = subprocess.Popen([*service, *command, "--serial", f"COM1={rig.serial.link}"],
                                   stdin=subprocess.DEVNULL, stdout=rig.log, stderr=rig.log)
    rig.wait_listening()
    expect_equal(run(["ps", "-o", "user=", "-p", str(rig.program.pid)], "ps").strip(), USER,
                 "the program's user")

    browser = Browser(casedir)
    try:
        panel = Panel(rig, browser, NoOne())
        browser.open("/")
        panel.wait_ready()
        last = panel.open_link()
        panel.set_position(5, 5, 0)
        browser.check('input[name="jog-size"][value="10"]')
        browser.click("#jog-x-plus")
        for k in range(1, 11):
            last, caption, _, detail = wait_panel_box(panel, last, f"the box of step {k}")
            expect_equal(caption, "nDebug", f"the caption of the box of step {k}")
            expect(detail.startswith(f"Step {k} of 10"), f"the box of step {k} says {detail!r}")
            expect_equal(len(serial_bytes(rig, k - 1)), k - 1, f"bytes before box {k} closed")
            browser.click("#box-ok")
        panel.wait_text("motion-text", "jog X\\+10 done", "the jog's end")
        expect_bytes(serial_bytes(rig, 10), b"B" * 10, "the jog's bytes on the pty")
    except CaseFailure as failure:
        raise CaseFailure(f"{failure}\n{describe_page(browser, casedir)}") from None
    finally:
        browser.close()
