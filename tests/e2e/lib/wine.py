"""A Wine prefix for the cases: created once per run, its wineserver ended after every case."""

import os
import subprocess
import time
from pathlib import Path

# Wine's first start would offer to install Mono and Gecko; the program needs neither.
DLL_OVERRIDES = "mscoree,mshtml="


# Debian's Wine ships "MS Sans Serif" (the face Window1 asks for) and Marlett (the caption
# buttons' glyphs) in fonts-wine but does not find them until they are in the prefix's Fonts.
WINE_FONTS = Path("/usr/share/wine/fonts")


def link_wine_fonts(drive_c):
    fonts = Path(drive_c) / "windows" / "Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    for name in ("sserife.fon", "marlett.ttf"):
        if (WINE_FONTS / name).exists() and not (fonts / name).exists():
            (fonts / name).symlink_to(WINE_FONTS / name)


class Prefix:
    def __init__(self, path, display, log_dir):
        self.path = Path(path)
        self.display = display
        self.log_dir = Path(log_dir)

    @property
    def drive_c(self):
        return self.path / "drive_c"

    def env(self, **extra):
        env = dict(os.environ)
        env.update(WINEPREFIX=str(self.path), WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES,
                   DISPLAY=f":{self.display}")
        env.update({key: str(value) for key, value in extra.items()})
        return env

    def _run(self, args, log_name, timeout):
        with open(self.log_dir / log_name, "ab") as log:
            subprocess.run(args, env=self.env(), stdin=subprocess.DEVNULL, stdout=log,
                           stderr=subprocess.STDOUT, timeout=timeout, check=True)

    def create(self, com1_path):
        """Makes the prefix (unless it exists), unmanaged windows and COM1 on `com1_path`.

        Managed=N: without a window manager Wine waits about 2 s whenever a managed window (every
        message box) closes. COM1 points at a fixed path where each case's socat puts its pty.
        """
        self.path.parent.mkdir(parents=True, exist_ok=True)
        if not (self.path / "system.reg").exists():
            self._run(["wineboot", "-i"], "wineboot.log", timeout=300)
        link_wine_fonts(self.drive_c)
        settings = self.log_dir / "settings.reg"
        settings.write_text(
            "REGEDIT4\n\n"
            "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"
            "\"Managed\"=\"N\"\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n"
            f"\"COM1\"=\"{com1_path}\"\n")
        self._run(["wine", "reg", "import", str(settings)], "wineboot.log", timeout=120)
        self.end_server()

    def start(self, exe, args=(), cwd=None, log_name="wine.log", extra_env=None, **popen):
        """Starts a Windows program; its Unix pid is the program's own (wine execs into it)."""
        log = open(self.log_dir / log_name, "ab")
        try:
            return subprocess.Popen(["wine", str(exe), *args], env=self.env(**(extra_env or {})),
                                    cwd=cwd, stderr=log, **popen)
        finally:
            log.close()

    def end_server(self, timeout=20):
        """Ends this prefix's wineserver and every Wine process in it, and waits until it is gone."""
        with open(self.log_dir / "wineserver.log", "ab") as log:
            subprocess.run(["wineserver", "-k"], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log, timeout=timeout)
            deadline = time.monotonic() + timeout
            while True:
                try:
                    subprocess.run(["wineserver", "-w"], env=self.env(), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, timeout=max(1, deadline - time.monotonic()))
                    return
                except subprocess.TimeoutExpired:
                    if time.monotonic() >= deadline:
                        raise
