"""scripts/run.sh's page files (put_pages and install_pages of scripts/lib/page_files.sh) against
a temporary drive C: a page we shipped is replaced, an operator's own is kept, a second run
changes nothing, and each file's line says which."""

import hashlib
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

LIBRARY = Path(__file__).resolve().parents[2] / "scripts" / "lib" / "page_files.sh"

NEW = {"a": b"HTTP/1.1 200 OK\r\n\r\nnew panel", "c": b"HTTP/1.1 200 OK\r\n\r\nnew settings",
       "s": b"HTTP/1.1 200 OK\r\n\r\nnew answer"}
OLD_PANEL = b"HTTP/1.1 200 OK\r\n\r\nthe panel of an earlier build"
OWN = b"HTTP/1.1 200 OK\r\n\r\nthe operator's own page"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Drive:
    """A temporary drive C, a pages build and a list of recorded pages."""

    def __init__(self, root, recorded_lines=()):
        self.root = root
        self.drive = root / "drive_c"
        self.pages = root / "pages"
        self.work = root / "run"
        self.recorded = root / "shipped-pages.txt"
        self.drive.mkdir()
        self.pages.mkdir()
        for letter, data in NEW.items():
            (self.pages / letter).write_bytes(data)
        self.recorded.write_text("# SHA-256, letter, version, commit\n" +
                                 "".join(line + "\n" for line in recorded_lines))

    def put_pages(self, pages_dir=None):
        """Runs put_pages as scripts/run.sh does; its status and lines."""
        pages = "" if pages_dir == "" else str(pages_dir or self.pages)
        done = subprocess.run(
            ["bash", "-c", 'source "$0"; put_pages "$@"', LIBRARY, pages, self.recorded,
             self.work, self.drive], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            timeout=60)
        self.stderr = done.stderr
        return done.returncode, done.stdout.splitlines()

    def state(self):
        """Every file of drive C: its bytes, inode and last change."""
        found = {}
        for path in sorted(self.drive.iterdir()):
            info = path.lstat()
            found[path.name] = (path.read_bytes() if path.is_file() else None, info.st_ino,
                                info.st_mtime_ns)
        return found

    def line(self, letter, text):
        return text.format(letter=letter, page=self.drive / letter, new=self.pages / letter)


class PutPages(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = Path(self.scratch.name)

    def tearDown(self):
        self.scratch.cleanup()

    def test_shipped_page_replaced_own_kept_missing_copied_and_second_run_changes_nothing(self):
        d = Drive(self.root, [f"{sha256(OLD_PANEL)} a 1.0.0.1 abc1234"])
        (d.drive / "a").write_bytes(OLD_PANEL)
        (d.drive / "c").write_bytes(OWN)
        status, lines = d.put_pages()
        self.assertEqual((status, lines), (0, [
            d.line("a", "C:\\{letter} replaced by {new}: it held a page of an earlier build"),
            d.line("c", "C:\\{letter} kept: no build shipped it (your own?); delete {page} to "
                        "get {new}"),
            d.line("s", "C:\\{letter} copied from {new}")]), d.stderr)
        self.assertEqual({name: data for name, (data, _, _) in d.state().items()},
                         {"a": NEW["a"], "c": OWN, "s": NEW["s"]})
        self.assertEqual(sorted(p.name for p in d.drive.iterdir()), ["a", "c", "s"],
                         "no file left behind by the replacement")

        before = d.state()
        status, lines = d.put_pages()
        self.assertEqual((status, lines), (0, [
            d.line("a", "C:\\{letter} is {new} already: unchanged"),
            d.line("c", "C:\\{letter} kept: no build shipped it (your own?); delete {page} to "
                        "get {new}"),
            d.line("s", "C:\\{letter} is {new} already: unchanged")]), d.stderr)
        self.assertEqual(d.state(), before, "drive C after the second run (bytes, inode, time)")

    def test_a_page_counts_as_shipped_only_under_its_own_letter(self):
        # The operator put an old panel where the settings page goes: that is a choice of theirs.
        d = Drive(self.root, [f"{sha256(OLD_PANEL)} a 1.0.0.1 abc1234"])
        (d.drive / "c").write_bytes(OLD_PANEL)
        status, lines = d.put_pages()
        self.assertEqual(status, 0, d.stderr)
        self.assertIn(d.line("c", "C:\\{letter} kept: no build shipped it (your own?); delete "
                                  "{page} to get {new}"), lines)
        self.assertEqual((d.drive / "c").read_bytes(), OLD_PANEL)

    def test_a_symbolic_link_is_kept_and_its_target_untouched(self):
        target = self.root / "elsewhere"
        target.write_bytes(OLD_PANEL)
        d = Drive(self.root, [f"{sha256(OLD_PANEL)} a 1.0.0.1 abc1234"])
        (d.drive / "a").symlink_to(target)
        status, lines = d.put_pages()
        self.assertEqual(status, 0, d.stderr)
        self.assertEqual(lines[0], d.line("a", "C:\\{letter} kept: a symbolic link ({page}), "
                                               "which this never replaces"))
        self.assertTrue((d.drive / "a").is_symlink())
        self.assertEqual(target.read_bytes(), OLD_PANEL)

    def test_an_unreadable_page_fails_the_run_and_the_others_are_still_put(self):
        d = Drive(self.root)
        (d.drive / "a").mkdir()
        status, lines = d.put_pages()
        self.assertEqual((status, lines), (1, [
            d.line("a", "C:\\{letter} could not be read ({page}): kept as it is"),
            d.line("c", "C:\\{letter} copied from {new}"),
            d.line("s", "C:\\{letter} copied from {new}")]), d.stderr)
        self.assertTrue((d.drive / "a").is_dir())

    def test_a_placeholder_only_where_no_page_is_and_replaced_once_a_pages_build_is_there(self):
        d = Drive(self.root)
        (d.drive / "c").write_bytes(OWN)
        status, lines = d.put_pages(pages_dir="")
        self.assertEqual((status, lines), (0, [
            d.line(letter, "C:\\{letter} written: a placeholder ({page}), as there is no pages "
                           "build") for letter in "as"]), d.stderr)
        placeholder_a = (d.drive / "a").read_bytes()
        self.assertTrue(placeholder_a.startswith(b"HTTP/1.1 200 OK\r\n"))
        self.assertIn(b"Page a: the start page.", placeholder_a)
        self.assertEqual((d.drive / "c").read_bytes(), OWN)

        status, lines = d.put_pages()
        self.assertEqual((status, lines), (0, [
            d.line("a", "C:\\{letter} replaced by {new}: it held a page of an earlier build"),
            d.line("c", "C:\\{letter} kept: no build shipped it (your own?); delete {page} to "
                        "get {new}"),
            d.line("s", "C:\\{letter} replaced by {new}: it held a page of an earlier build")]),
            d.stderr)
        self.assertEqual((d.drive / "a").read_bytes(), NEW["a"])

    def test_the_list_of_the_run_holds_the_recorded_pages_then_the_new_ones_once(self):
        recorded = [f"{sha256(OLD_PANEL)} a 1.0.0.1 abc1234", f"{sha256(NEW['s'])} s 1.0.0.1 abc1234"]
        d = Drive(self.root, recorded)
        d.put_pages()
        lines = (d.work / "shipped-pages.txt").read_text().splitlines()
        placeholders = [f"{sha256((d.work / 'placeholders' / letter).read_bytes())} {letter} "
                        "placeholder" for letter in "acs"]
        self.assertEqual(lines, ["# SHA-256, letter, version, commit"] + recorded + placeholders +
                         [f"{sha256(NEW[letter])} {letter} this checkout" for letter in "ac"])


if __name__ == "__main__":
    unittest.main()
