"""The case's own network as a LAN: private addresses on its loopback, and the DNS suffix a home
router hands out, as the system reports it to the program. Only in the case's own namespaces:
every packet stays on loopback, and nothing outside sees an address or the resolver file."""

import ctypes
import socket
import subprocess
from pathlib import Path

CLONE_NEWNS = 0x00020000


def add_addresses(*addresses):
    """Adds each IPv4 address to the namespace's loopback."""
    for address in addresses:
        subprocess.run(["ip", "addr", "add", f"{address}/32", "dev", "lo"], check=True)


def use_dns_suffix(suffix, casedir):
    """Gives this process (and all it starts from now on: the wineserver, the program) a mount
    namespace of its own in which /etc/resolv.conf searches `suffix`: Wine reports it as the
    loopback adapter's connection-specific DNS suffix. Returns the PC's name under it."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNS)")
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    resolver = Path(casedir) / "resolv.conf"
    resolver.write_text(f"search {suffix}\nnameserver 127.0.0.1\n")
    subprocess.run(["mount", "--bind", str(resolver), "/etc/resolv.conf"], check=True)
    return f"{socket.gethostname()}.{suffix}"
