"""The end-to-end rig's verdict on resets (tests/e2e/lib/tcp_resets.py), on connections written
out segment by segment: a client's reset after its connection ended in order on both sides is not
counted; every other reset is, the server's always."""

import dataclasses
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from lib.tcp_resets import ACK, FIN, RST, SYN, ResetWatch, Segment, judge  # noqa: E402

CLIENT, SERVER = 41000, 80
PSH = 0x08


def c(flags, seq, ack, length=0):
    return Segment(CLIENT, SERVER, flags, seq, ack, length)


def s(flags, seq, ack, length=0):
    return Segment(SERVER, CLIENT, flags, seq, ack, length)


# A request of 20 bytes answered with 30 and the server's FIN; the client acknowledges the answer.
# Client's bytes start at 101, the server's at 501; the server's FIN ends at 532.
ANSWERED = [c(SYN, 100, 0), s(SYN | ACK, 500, 101), c(ACK, 101, 501),
            c(PSH | ACK, 101, 501, 20), s(ACK, 501, 121),
            s(PSH | FIN | ACK, 501, 121, 30), c(ACK, 121, 532)]
CLIENT_FIN = c(FIN | ACK, 121, 532)  # its FIN ends at 122
SERVER_ACKS_FIN = s(ACK, 532, 122)

# (what, segments before the reset, the reset, counted)
CASES = [
    ("a client's reset answering the server's repeated acknowledgement after both FINs were "
     "acknowledged", ANSWERED + [CLIENT_FIN, CLIENT_FIN, SERVER_ACKS_FIN, SERVER_ACKS_FIN],
     c(RST, 532, 0), False),
    ("a client's reset with the answer unread, before its FIN",
     ANSWERED[:5] + [s(PSH | ACK, 501, 121, 30)], c(RST | ACK, 121, 531), True),
    ("a client's reset after the server's FIN, its own FIN not yet acknowledged",
     ANSWERED + [CLIENT_FIN], c(RST, 122, 0), True),
    ("a client's reset after its FIN was acknowledged, the server's FIN never sent",
     ANSWERED[:5] + [c(FIN | ACK, 121, 501), s(ACK, 501, 122)],
     c(RST, 501, 0), True),
    ("the server's reset after both FINs were acknowledged",
     ANSWERED + [CLIENT_FIN, SERVER_ACKS_FIN], s(RST, 532, 0), True),
    ("the server's reset of a request it read but did not answer",
     ANSWERED[:5], s(RST | ACK, 501, 121), True),
    ("a client's reset after an earlier reset by the server, then FINs",
     ANSWERED[:5] + [s(RST, 501, 0)] + ANSWERED[5:] + [CLIENT_FIN, SERVER_ACKS_FIN],
     c(RST, 532, 0), True),
    ("a client's reset with the answer unread, on a port whose earlier connection had ended in "
     "order", ANSWERED + [CLIENT_FIN, SERVER_ACKS_FIN] + [
         c(SYN, 9100, 0), s(SYN | ACK, 9500, 9101), c(ACK, 9101, 9501),
         c(PSH | ACK, 9101, 9501, 20), s(PSH | ACK, 9501, 9121, 30)],
     c(RST | ACK, 9121, 9531), True),
    ("a client's reset with the answer unread, from another address and the same port as a "
     "connection that ended in order", ANSWERED + [CLIENT_FIN, SERVER_ACKS_FIN],
     dataclasses.replace(c(RST | ACK, 121, 531), source_address="192.168.1.20"), True),
    ("a client's reset on a connection whose segments the watch did not see", [],
     c(RST, 532, 0), True),
]


def on_port(segment, port):
    """`segment` on the connection from the client's port `port`."""
    if segment.source == CLIENT:
        return dataclasses.replace(segment, source=port)
    return dataclasses.replace(segment, destination=port)


def watch_of(*segments):
    watch = ResetWatch(listen=False)
    for segment in segments:
        watch.note(segment)
    return watch


class AfterOrderlyEnd(unittest.TestCase):
    def test_cases(self):
        for what, before, reset, counted in CASES:
            with self.subTest(what):
                watch = watch_of(*before, reset)
                self.assertEqual(not watch.after_orderly_end(reset), counted)

    def test_each_reset_judged_apart(self):
        """Of two resets on one connection, a later one after an orderly end still counts when
        the first did not come after one."""
        first, late = c(RST | ACK, 121, 531), c(RST, 532, 0)
        watch = watch_of(*ANSWERED, first, CLIENT_FIN, SERVER_ACKS_FIN, late)
        self.assertFalse(watch.after_orderly_end(first))
        self.assertFalse(watch.after_orderly_end(late))


class Judge(unittest.TestCase):
    def late_and_live(self):
        """A connection that ended in order, then its client's late reset; and one on another
        port whose client reset it with the answer unread."""
        other = [on_port(segment, 41002) for segment in ANSWERED[:6]]
        live = Segment(41002, SERVER, RST | ACK, 121, 531, 0)
        late = c(RST, 532, 0)
        return watch_of(*ANSWERED, CLIENT_FIN, SERVER_ACKS_FIN, SERVER_ACKS_FIN, late,
                        *other, live), late

    def test_late_resets_not_counted(self):
        watch, late = self.late_and_live()
        verdict = judge({"OutRsts": 2, "TCPAbortOnClose": 1}, watch)
        self.assertEqual(verdict.counted, {"OutRsts": 1, "TCPAbortOnClose": 1})
        self.assertEqual(verdict.late, [late])
        self.assertIn("0 by the server on port 80, 2 by its clients", verdict.detail[0])
        self.assertIn("41002>80 R.", verdict.detail[1])

    def test_resets_by_no_close_told(self):
        """A reset raising OutRsts alone closed no socket; one with an abort counter did."""
        watch = watch_of(*ANSWERED, CLIENT_FIN, SERVER_ACKS_FIN, s(RST, 532, 0))
        alone = judge({"OutRsts": 1}, watch).detail
        self.assertIn("no socket was closed with a reset", alone[-1])
        for counter in ("TCPAbortOnData", "TCPAbortOnClose"):
            with self.subTest(counter):
                watch = watch_of(*ANSWERED, CLIENT_FIN, SERVER_ACKS_FIN, s(RST, 532, 0))
                detail = judge({"OutRsts": 1, counter: 1}, watch).detail
                self.assertFalse(any("no socket was closed" in line for line in detail))

    def test_only_late_resets(self):
        watch = watch_of(*ANSWERED, CLIENT_FIN, SERVER_ACKS_FIN, SERVER_ACKS_FIN, c(RST, 532, 0))
        verdict = judge({"OutRsts": 1}, watch)
        self.assertEqual((verdict.counted, len(verdict.late), verdict.detail), ({}, 1, []))

    def test_resets_the_watch_missed_count(self):
        """The counters saw two resets and the watch one late one: the other counts."""
        watch = watch_of(*ANSWERED, CLIENT_FIN, SERVER_ACKS_FIN, SERVER_ACKS_FIN, c(RST, 532, 0))
        self.assertEqual(judge({"OutRsts": 2}, watch).counted, {"OutRsts": 1})

    def test_without_a_watch_every_reset_counts(self):
        verdict = judge({"OutRsts": 1}, None)
        self.assertEqual((verdict.counted, verdict.late), ({"OutRsts": 1}, []))


if __name__ == "__main__":
    unittest.main()
