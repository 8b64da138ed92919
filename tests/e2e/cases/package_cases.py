"""The release zip as a Windows operator gets it (scripts/package.sh): two builds give the same
bytes; unzipped into a fresh Wine prefix, its install-pages.cmd puts the pages on drive C,
replaces a page an earlier release shipped and keeps an operator's own, and the Project1.exe of
the unzipped folder serves the zip's panel and moves the machine."""

import hashlib
import os
import struct
import subprocess
import tempfile
import zipfile
from pathlib import Path

from lib.cases import case
from lib.expect import CaseFailure, expect, expect_bytes, expect_equal
from lib.http import Exchange, expect_answer, get
from lib.moves import steps
from lib.pages import response
from lib.probe import Probe
from lib.rig import EDIT1, EDIT2, INPUT_LINIE
from lib.serial_pty import SerialPair
from lib.wine import Prefix

ROOT = Path(__file__).resolve().parents[3]
FILES = ["Project1.exe", "README-Windows.txt", "SHA256SUMS", "install-pages.cmd", "pages/a",
         "pages/c", "pages/s", "pages/shipped.txt", "sha256.exe"]
# Windows line ends: cmd.exe needs them
TEXTS = ["README-Windows.txt", "install-pages.cmd", "pages/shipped.txt"]
OWN_PAGE = response(b"<html>the operator's own settings page</html>")
RECORDED = ROOT / "scripts" / "release" / "shipped-pages.txt"  # the pages we shipped so far


def build_zip(where):
    """Runs scripts/package.sh with a build directory and an output directory in `where`; the
    zip's path."""
    where.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, RV_PACKAGE_BUILD=str(where / "build"))
    with open(where / "package.log", "wb") as log:
        done = subprocess.run([ROOT / "scripts" / "package.sh", str(where / "dist")], env=env,
                              cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=log, timeout=600)
    if done.returncode != 0:
        raise CaseFailure(f"scripts/package.sh ended with {done.returncode} (see {where})")
    zips = sorted((where / "dist").glob("redo-velto-server-*-win32.zip"))
    expect_equal(len(zips), 1, f"zips in {where / 'dist'}")
    return zips[0]


def folder_of(zip_path):
    return zip_path.name.removesuffix(".zip")


def contents(zip_path):
    """The zip's files by their path inside its one folder."""
    top = folder_of(zip_path) + "/"
    with zipfile.ZipFile(zip_path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        strays = [n for n in names if not n.startswith(top)]
        expect(not strays, f"entries outside the folder {top}: {strays}")
        return {n[len(top):]: archive.read(n) for n in names}


def pe_file_version_and_time(exe):
    """The fixed file version of the version block (VS_FIXEDFILEINFO) and the PE timestamp."""
    header = struct.unpack_from("<I", exe, 0x3C)[0]
    expect_equal(exe[header:header + 4], b"PE\0\0", "the exe's PE signature")
    timestamp = struct.unpack_from("<I", exe, header + 8)[0]
    fixed = exe.find(struct.pack("<I", 0xFEEF04BD))
    expect(fixed >= 0, "the exe has no VS_FIXEDFILEINFO")
    high, low = struct.unpack_from("<II", exe, fixed + 8)
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}", timestamp


# Wine only: the Windows release zip (the .deb has its own case, deb_cases.py).
@case(timeout=300)
def zip_is_reproducible(rig):
    first = build_zip(rig.casedir / "first")
    second = build_zip(rig.casedir / "second")
    listings = [subprocess.run(["unzip", "-l", z.name], cwd=z.parent, stdout=subprocess.PIPE,
                               check=True).stdout for z in (first, second)]
    expect_bytes(listings[1], listings[0], "unzip -l of the second build")
    digests = [hashlib.sha256(z.read_bytes()).hexdigest() for z in (first, second)]
    expect_equal(digests[1], digests[0], "SHA-256 of the second build's zip")
    expect_equal((first.parent / f"{first.name}.sha256").read_text(),
                 f"{digests[0]}  {first.name}\n", "the zip's .sha256 beside it")

    files = contents(first)
    expect_equal(sorted(files), FILES, "the files of the zip")
    version, timestamp = pe_file_version_and_time(files["Project1.exe"])
    stated = (ROOT / "VERSION").read_text().splitlines()[0]
    expect_equal(version, f"{stated}.0", "the exe's file version beside VERSION")
    expect_equal(first.name, f"redo-velto-server-{stated}-win32.zip",
                 "the zip's name beside VERSION")
    expect(f"Version {stated}\r\n".encode() in files["README-Windows.txt"],
           f"README-Windows.txt names version {stated}")
    epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        ["git", "log", "-1", "--format=%ct"], cwd=ROOT, stdout=subprocess.PIPE, check=True,
        text=True).stdout
    expect_equal(timestamp, int(epoch), "the exe's PE timestamp (SOURCE_DATE_EPOCH, by default "
                 "the commit's time)")
    for name in TEXTS:
        lines = files[name].split(b"\n")[:-1]
        expect(lines and all(line.endswith(b"\r") for line in lines),
               f"{name}: every line ends in CR LF")
    sums = {line.split("  ", 1)[1]: line.split("  ", 1)[0]
            for line in files["SHA256SUMS"].decode().splitlines()}
    expect_equal(sums, {name: hashlib.sha256(files[name]).hexdigest()
                        for name in FILES if name != "SHA256SUMS"}, "SHA256SUMS")

    # The list of shipped pages: the recorded list as committed, then each of the zip's own
    # pages that it does not name under that page's letter.
    recorded = RECORDED.read_text().splitlines()
    listed = {tuple(line.split()[:2]) for line in recorded if not line.startswith("#")}
    commit = subprocess.run(["git", "rev-parse", "--short=7", "HEAD"], cwd=ROOT,
                            stdout=subprocess.PIPE, check=True, text=True).stdout.strip()
    added = [f"{digest} {letter} {stated} {commit}" for letter in "acs"
             for digest in [hashlib.sha256(files[f"pages/{letter}"]).hexdigest()]
             if (digest, letter) not in listed]
    expect_equal(files["pages/shipped.txt"].decode().splitlines(), recorded + added,
                 "pages/shipped.txt: the recorded pages, then the zip's own")


def install_pages(prefix, folder, casedir):
    """Runs the zip's install-pages.cmd with Wine's cmd, from another folder, its path quoted as
    a double-click quotes it; its exit code and its lines."""
    script = "C:\\" + str(folder.relative_to(prefix.drive_c)).replace("/", "\\") + \
        "\\install-pages.cmd"
    done = subprocess.run(["wine", "cmd", "/c", "call", script], env=prefix.env(), cwd=casedir,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120)
    lines = done.stdout.decode("latin-1").replace("\r", "").splitlines()
    # It waits for a key before its window closes; standard input at its end gives it one.
    expect(lines and lines[-1].startswith("Press any key"),
           f"install-pages.cmd waits for a key at its end: its last line is {lines[-1:]}")
    return done.returncode, lines[:-1]


def earlier_page(letter):
    """The oldest page of that letter in the recorded list, built from its commit's own pages/
    as scripts/release/record-shipped-pages.sh built it; its bytes."""
    for line in RECORDED.read_text().splitlines():
        words = line.split()
        if line.startswith("#") or words[1] != letter:
            continue
        with tempfile.TemporaryDirectory() as work:
            archive = subprocess.run(["git", "archive", words[3], "pages"], cwd=ROOT,
                                     stdout=subprocess.PIPE, check=True).stdout
            subprocess.run(["tar", "-x", "-C", work], input=archive, check=True)
            subprocess.run(["node", f"{work}/pages/tools/build.js", f"{work}/out"], check=True,
                           stdout=subprocess.DEVNULL)
            page = Path(work, "out", letter).read_bytes()
        expect_equal(hashlib.sha256(page).hexdigest(), words[0],
                     f"the SHA-256 of page {letter} rebuilt from {words[3]}, as recorded")
        return page
    raise CaseFailure(f"{RECORDED} names no page {letter}")


def page_files(prefix):
    """C:\\a, C:\\c and C:\\s: bytes and last change, by letter."""
    return {letter: ((prefix.drive_c / letter).read_bytes(),
                     (prefix.drive_c / letter).stat().st_mtime_ns) for letter in "acs"}


# Wine only: the zip unzipped into a fresh Wine prefix, its Project1.exe started there.
@case("window", "server", "commands", timeout=300,
      resets="Wine's first start in a fresh prefix asks for a print server on port 631, where "
             "none listens")
def zip_as_shipped(rig):
    zip_path = build_zip(rig.casedir / "package")
    shipped = contents(zip_path)

    # A fresh prefix, whose drive C already holds the panel of an earlier release as C:\a and the
    # operator's own C:\c.
    old_panel = earlier_page("a")
    expect(old_panel != shipped["pages/a"], "the earlier release's panel differs from the zip's")
    fresh = Prefix(rig.casedir / "prefix", rig.prefix.display, rig.casedir)
    rig.prefix = fresh  # the rig ends this prefix's wineserver at the end
    fresh.create(rig.rundir / "com1")
    (fresh.drive_c / "a").write_bytes(old_panel)
    (fresh.drive_c / "c").write_bytes(OWN_PAGE)
    # Unzipped where a second download lands, in a folder whose name cmd.exe must quote.
    downloads = fresh.drive_c / "users" / "Public" / "Downloads" / "R&D (2)"
    downloads.mkdir(parents=True, exist_ok=True)
    subprocess.run(["unzip", "-q", str(zip_path), "-d", str(downloads)], check=True)
    folder = downloads / folder_of(zip_path)
    pages = f"C:\\users\\Public\\Downloads\\R&D (2)\\{folder.name}\\pages"
    own = ["C:\\c is no page of any release (your own?): kept as it is.",
           "    To use this release's page instead, delete or rename C:\\c, then run this again."]

    code, lines = install_pages(fresh, folder, rig.casedir)
    expect_equal((code, lines), (0, [
        f"C:\\a held a page of an earlier release: replaced by \"{pages}\\a\"",
        *own,
        f"C:\\s copied from \"{pages}\\s\"",
        "",
        "Page files: 1 copied, 1 replaced, 0 up to date, 1 kept, 0 failed."]),
        "the first install-pages.cmd (exit, lines)")
    installed = page_files(fresh)
    expect_bytes(installed["a"][0], shipped["pages/a"], "C:\\a after the first run")
    expect_bytes(installed["c"][0], OWN_PAGE, "the operator's C:\\c after the first run")
    expect_bytes(installed["s"][0], shipped["pages/s"], "C:\\s after the first run")

    code, lines = install_pages(fresh, folder, rig.casedir)
    expect_equal((code, lines), (0, [
        "C:\\a is this release's page already: left as it is.",
        *own,
        "C:\\s is this release's page already: left as it is.",
        "",
        "Page files: 0 copied, 0 replaced, 2 up to date, 1 kept, 0 failed."]),
        "the second install-pages.cmd (exit, lines)")
    expect_equal(page_files(fresh), installed, "C:\\a, C:\\c, C:\\s after the second run")

    # Project1.exe from the unzipped folder, as a double-click starts it there.
    rig.serial = SerialPair(rig.rundir / "com1", rig.casedir / "socat.log")
    rig.program = fresh.start(folder / "Project1.exe", cwd=folder, log_name="program.log",
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    rig.probe = Probe(fresh, rig.bin / "probe.exe", log_name="probe.log")
    rig.probe.check("ping", timeout=60)
    rig.main = rig.wait_window()
    rig.wait_listening()

    panel = get(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    expect_answer(panel, shipped["pages/a"], "GET /: the zip's panel")

    # A jog of 10 steps X+, as the panel sends it.
    rig.expect_link_opened()
    jog = Exchange(b"GET /s?e=1&p=5&X10&Y0&Z0& HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1/\r\n\r\n")
    codes = steps(0, 0, 10, 0)
    rig.step_through(codes, link_open=True, request=jog)
    expect_answer(jog.wait(20), shipped["pages/s"], "the jog's answer: the zip's C:\\s")
    expect_bytes(rig.serial.data(), codes.encode(), "serial bytes of the jog")
    expect_equal([rig.text(i) for i in (INPUT_LINIE, EDIT1, EDIT2)], ["1", "10", "0"],
                 "Window1's line, X, Y after the jog")
