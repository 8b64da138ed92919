"""The kernel's count of reset TCP connections in this network namespace: a case's connections
should all end in order, and these counters say when one did not, whichever side reset it.

OutRsts: resets sent (by the program's sockets or the clients'). TCPAbortOnClose: connections
closed with unread bytes, which sends a reset. TCPAbortOnData: connections closed with SO_LINGER
0 (the program's abortive close), and data that arrived for a closed socket still sending. A
reset that raises OutRsts alone closed no socket: it answered a segment for a connection already
gone, or one the kernel keeps after an orderly close only to see it end, which takes no data.

Not every reset ends something. On a busy machine loopback segments can arrive out of order
(each CPU queues what it sends): a client's acknowledgement of the server's FIN, made before the
client's own FIN, reaches the server after that FIN has closed the connection; the server repeats
its last acknowledgement, and the client's kernel, which no longer has the socket, answers with
a reset. `judge` leaves out such a
reset, seen by `ResetWatch` from a client after both FINs were acknowledged, and counts every
other one.
"""

import collections
import ctypes
import dataclasses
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


FIN, SYN, RST, ACK = 0x01, 0x02, 0x04, 0x10
SO_ATTACH_FILTER, BPF_RET_K = 26, 0x06  # a socket filter of one instruction: keep k bytes
SOL_PACKET, PACKET_STATISTICS = 263, 6
HEADERS = 14 + 60 + 60  # Ethernet, and IPv4 and TCP at their longest


@dataclasses.dataclass(frozen=True)
class Segment:
    source: int  # ports
    destination: int
    flags: int
    seq: int
    ack: int
    length: int  # payload bytes
    source_address: str = "127.0.0.1"  # the namespace may hold other addresses on loopback
    destination_address: str = "127.0.0.1"

    def connection(self):
        """The connection's key, the same for both directions."""
        return tuple(sorted(((self.source_address, self.source),
                             (self.destination_address, self.destination))))

    def __str__(self):
        names = "".join(letter for bit, letter in ((SYN, "S"), (FIN, "F"), (RST, "R"), (ACK, "."))
                        if self.flags & bit)
        size = f" {self.length}" if self.length else ""
        return f"{self.source}>{self.destination} {names}{size} seq {self.seq} ack {self.ack}"


def _covers(ack, seq):
    """Whether acknowledgement number `ack` covers sequence number `seq` (modulo 2**32)."""
    return (ack - seq) % 2**32 < 2**31


class ResetWatch:
    """Notes every TCP segment on loopback in this namespace, by connection, so that a reset can
    be told by its side and its moment: "80>41234" is one the program's socket sent (the
    wineserver's, for Project1.exe), "41234>80" one its client sent. Needs CAP_NET_RAW; without
    it `seen` stays None."""

    def __init__(self, listen=True):
        """`listen` False: a watch that sees only the segments given to `note`."""
        self.seen = None
        self.connections = collections.defaultdict(list)  # Segment.connection(): [Segment]
        self._socket = None
        self.missed = 0  # segments the kernel dropped because this watch lagged behind
        if not listen:
            self.seen = []
            return
        try:
            self._socket = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0800))
            # Only the headers are read: a filter that keeps a frame's first bytes lets the
            # receive buffer hold many more segments while a busy machine keeps this thread
            # waiting.
            keep = ctypes.create_string_buffer(struct.pack("HBBI", BPF_RET_K, 0, 0, HEADERS))
            program = struct.pack("HL", 1, ctypes.addressof(keep))
            self._socket.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER, program)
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
            ip_header = (ip[0] & 0x0F) * 4
            tcp = ip[ip_header:]
            if len(tcp) < 20:
                continue
            source, destination, seq, ack = struct.unpack("!HHII", tcp[:12])
            length = struct.unpack("!H", ip[2:4])[0] - ip_header - (tcp[12] >> 4) * 4
            self.note(Segment(source, destination, tcp[13], seq, ack, length,
                              socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20])))

    def note(self, segment):
        self.connections[segment.connection()].append(segment)
        if segment.flags & RST:
            self.seen.append(segment)

    def stop(self):
        """The resets seen, as Segments; None when nothing could watch."""
        if self._socket is not None:
            self._stop.set()
            self._thread.join(2)
            _, self.missed = struct.unpack(
                "II", self._socket.getsockopt(SOL_PACKET, PACKET_STATISTICS, 8))
            self._socket.close()
            self._socket = None
        return self.seen

    def after_orderly_end(self, reset, port=80):
        """Whether a client's `reset` came after its connection had ended in order on both sides:
        each side's FIN sent and acknowledged by the other. The client's socket is gone by then,
        so its kernel answers any late segment of the server's (an acknowledgement repeated when
        a busy machine delays one past the retransmission timer) with a reset that ends nothing."""
        if reset.destination != port:
            return False
        fin_end = {}  # side: the sequence number just past its FIN
        acked = set()  # sides whose FIN the other side has acknowledged
        for segment in self.connections[reset.connection()]:
            if segment is reset:
                return len(acked) == 2
            if segment.flags & SYN and not segment.flags & ACK:
                fin_end, acked = {}, set()  # a new connection from the same port
            side = "server" if segment.source == port else "client"
            other = "client" if side == "server" else "server"
            if segment.flags & RST:
                return False  # an earlier reset: this one is not after an orderly end
            if segment.flags & FIN:
                fin_end[side] = (segment.seq + segment.length + 1) % 2**32
            if segment.flags & ACK and other in fin_end and _covers(segment.ack, fin_end[other]):
                acked.add(other)
        return False

    def history(self, reset, last=12):
        """The last segments of `reset`'s connection up to and with it, one per line."""
        segments = self.connections[reset.connection()]
        upto = next((segments[:k + 1] for k, s in enumerate(segments) if s is reset), segments)
        return [str(segment) for segment in upto[-last:]]


def by_side(seen, port=80):
    """The resets in `seen` (Segments) by who sent them: the server on `port`, its clients, or
    others (each other one by its ports)."""
    server = sum(1 for r in seen if r.source == port)
    clients = sum(1 for r in seen if r.destination == port)
    others = [f"{r.source}>{r.destination}" for r in seen if port not in (r.source, r.destination)]
    text = f"{server} by the server on port {port}, {clients} by its clients"
    return text + (f", others {' '.join(others[:10])}" if others else "")


@dataclasses.dataclass
class Verdict:
    """A case's resets: `counted`, {counter: increase} for those that ended or refused something;
    `late`, the clients' resets that came after an orderly end and ended nothing; `detail`, the
    side and the last segments of each counted one, and what the watch may have missed."""
    counted: dict
    late: list
    detail: list


def judge(counted, watch, port=80):
    """`counted`, the counters' increases while a case ran (`since`): every reset counts, unless
    `watch` saw it sent by a client whose connection had already ended in order on both sides
    (ResetWatch.after_orderly_end): such a reset answers a late segment on a busy machine and
    judges nobody. A reset from the server's side always counts, and so does any the watch did
    not see (the kernel's counters are the measure)."""
    counted = dict(counted)
    seen = watch.stop() if watch is not None else None
    if seen is None:
        return Verdict(counted, [], [])
    late = [reset for reset in seen if watch.after_orderly_end(reset, port)]
    if late and "OutRsts" in counted:
        counted["OutRsts"] -= len(late)
        if counted["OutRsts"] <= 0:
            del counted["OutRsts"]
    detail = []
    if counted:
        detail.append(f"sent: {by_side(seen, port)}")
        for reset in [r for r in seen if not any(r is k for k in late)][:3]:
            detail.append("a reset and the segments before it: " + "; ".join(watch.history(reset)))
        if watch.missed:
            detail.append(f"the watch missed {watch.missed} segments")
        if "TCPAbortOnClose" not in counted and "TCPAbortOnData" not in counted:
            detail.append("no socket was closed with a reset (no abort counter rose): each reset "
                          "answered a segment that came for a connection already closed")
    return Verdict(counted, late, detail)
