"""The kernel's count of reset TCP connections in this network namespace: a case's connections
should all end in order, and these counters say when one did not, whichever side reset it.

OutRsts: resets sent (by the program's sockets or the clients'). TCPAbortOnClose: connections
closed with unread bytes, which sends a reset. TCPAbortOnData: data that arrived for a socket
already closed, answered with a reset.
"""

import socket
import struct
import threading
from pathlib import Path

COUNTERS = (("snmp", "Tcp", "OutRsts"), ("netstat", "TcpExt", "TCPAbortOnClose"),
            ("netstat", "TcpExt", "TCPAbortOnData"))


def _table(name, section):
    lines = [line.split() for line in Path(f"/proc/net/{name}").read_text().splitlines()
             if line.startswith(section + ":")]
    header, values = lines[0][1:], lines[1][1:]
    return dict(zip(header, (int(v) for v in values)))


def counts():
    """{counter: value} now."""
    return {counter: _table(name, section)[counter] for name, section, counter in COUNTERS}


def since(before):
    """{counter: increase since `before`} for the counters that increased."""
    now = counts()
    return {counter: now[counter] - before[counter] for counter in now
            if now[counter] != before[counter]}


class ResetWatch:
    """Notes every TCP segment with RST set on loopback in this namespace, with its ports, so a
    failure can say which side reset: "80>41234" is one the program's socket sent (the
    wineserver's, for Project1.exe), "41234>80" one its client sent. Needs CAP_NET_RAW; without
    it `seen` stays None."""

    def __init__(self):
        self.seen = None
        self._socket = None
        try:
            self._socket = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0800))
            self._socket.bind(("lo", 0))
            self._socket.settimeout(0.2)
        except OSError:
            self._socket = None
            return
        self.seen = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            try:
                frame, (_, _, kind, _, _) = self._socket.recvfrom(65536)
            except OSError:
                continue
            if kind == socket.PACKET_OUTGOING:  # loopback shows each segment twice
                continue
            ip = frame[14:]
            if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != 6:
                continue
            tcp = ip[(ip[0] & 0x0F) * 4:]
            if len(tcp) >= 14 and tcp[13] & 0x04:
                source, destination = struct.unpack("!HH", tcp[:4])
                self.seen.append(f"{source}>{destination}")

    def stop(self):
        """The resets seen, as "source>destination" ports; None when nothing could watch."""
        if self._socket is not None:
            self._stop.set()
            self._thread.join(2)
            self._socket.close()
            self._socket = None
        return self.seen


def by_side(seen, port=80):
    """The resets in `seen` by who sent them: the server on `port`, its clients, or others (each
    other one by its ports)."""
    server = sum(1 for r in seen if r.split(">")[0] == str(port))
    clients = sum(1 for r in seen if r.split(">")[1] == str(port))
    others = [r for r in seen if str(port) not in r.split(">")]
    text = f"{server} by the server on port {port}, {clients} by its clients"
    return text + (f", others {' '.join(others[:10])}" if others else "")
