#!/usr/bin/env python3
"""Writes a zip of a directory tree that depends on the files' bytes and names alone.

Entries go in sorted order, directories before their files, each with the same time
(SOURCE_DATE_EPOCH, in UTC), Unix permissions 755 for directories and programs and 644 for the
rest, and no extra fields. So two trees with the same bytes give the same zip.

Usage: zip_tree.py TREE_PARENT TOP_FOLDER OUT.zip
"""

import os
import sys
import time
import zipfile
from pathlib import Path

EARLIEST = 315532800  # 1980-01-01, the first time a zip entry can hold


def entry(name, stamp, mode):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(max(stamp, EARLIEST))[:6])
    info.create_system = 3  # Unix, so the permissions below are read
    info.external_attr = mode << 16
    if name.endswith("/"):
        info.external_attr |= 0x10  # the MS-DOS directory flag
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    parent, top, out = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    stamp = int(os.environ["SOURCE_DATE_EPOCH"])
    paths = sorted((parent / top).rglob("*"), key=lambda p: p.relative_to(parent).parts)
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr(entry(top + "/", stamp, 0o40755), b"")
        for path in paths:
            name = path.relative_to(parent).as_posix()
            if path.is_dir():
                archive.writestr(entry(name + "/", stamp, 0o40755), b"")
            else:
                mode = 0o100755 if name.endswith((".exe", ".cmd")) else 0o100644
                archive.writestr(entry(name, stamp, mode), path.read_bytes(), compresslevel=9)


if __name__ == "__main__":
    main()
