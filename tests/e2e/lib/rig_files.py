"""What both rigs do alike with the program's files: the page files where the program reads them
(`page_path`, each rig's own) and the folder where it keeps the machine's setup
(`settings_folder`)."""

import os
import shutil
from pathlib import Path

from lib.expect import CaseFailure
from lib.pages import DEFAULT

# The real page files, made by pages/build.sh (tests/e2e/run.sh makes them before the cases).
BUILT_PAGES = Path(os.environ.get("RV_PAGES_DIR",
                                  Path(__file__).resolve().parents[3] / "build" / "pages"))


class ProgramFiles:
    def clear_settings(self):
        """Every case starts with no setup kept."""
        shutil.rmtree(self.settings_folder, ignore_errors=True)

    def write_default_pages(self):
        for letter, content in DEFAULT.items():
            self.set_page(letter, content)

    def write_built_pages(self):
        """Puts the real page files in place of the cases' small ones; returns them."""
        pages = {}
        for letter in "acs":
            path = BUILT_PAGES / letter
            if not path.is_file():
                raise CaseFailure(f"{path} is missing: make the page files with pages/build.sh")
            pages[letter] = path.read_bytes()
            self.set_page(letter, pages[letter])
        return pages

    def set_page(self, letter, content):
        self.page_path(letter).write_bytes(content)

    def remove_page(self, letter):
        self.page_path(letter).unlink(missing_ok=True)

    def page(self, letter):
        return self.page_path(letter).read_bytes()
