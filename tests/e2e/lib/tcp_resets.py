"""The kernel's count of reset TCP connections in this network namespace: a case's connections
should all end in order, and these counters say when one did not, whichever side reset it.

OutRsts: resets sent (by the program's sockets or the clients'). TCPAbortOnClose: connections
closed with unread bytes, which sends a reset. TCPAbortOnData: data that arrived for a socket
already closed, answered with a reset.
"""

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
