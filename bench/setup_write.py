#!/usr/bin/env python3
"""What a write to the machine's setup costs: the time from a request's first byte sent to its
answer's last byte, for a setup write ("/u", which saves the settings file: a new file written,
flushed, renamed over the old one) beside a setup read ("/v") and the state answer ("/q"), one
request at a time from a plain client, Project1.exe under Wine. The prefix's drive C is on the
benchmark's own disk, so the flush is a real fsync there.

Usage: bench/setup_write.py [--requests N] [--keep]
"""

import argparse
import socket
import sys
import time

import world


def timed(path):
    """Seconds for one whole request and answer on a new connection, and the answer's status."""
    request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    started = time.perf_counter()
    with socket.create_connection(("127.0.0.1", 80), timeout=10) as connection:
        connection.sendall(request)
        answer = b""
        while chunk := connection.recv(65536):
            answer += chunk
    return time.perf_counter() - started, answer.split(b"\r\n", 1)[0].decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--requests", type=int, default=300)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    isolation = world.enter_namespace()
    print(f"machine: {world.machine()}; {isolation}", flush=True)
    with world.World(keep=args.keep) as w:
        rig = w.rig("setup", {letter: world.page_response(1000) for letter in "acs"})
        rig.clear_settings()
        # Twenty-four keys, as the pages keep, so each save writes a settings file of their size.
        for key in range(24):
            timed(f"/u?k=setting{key:02}&v={key * 1000}")
        rows = []
        for name, path_of in (
            ("setup write /u (saves the file)", lambda n: f"/u?k=workX&v={n}"),
            ("setup read /v", lambda n: "/v"),
            ("state answer /q", lambda n: "/q"),
        ):
            times = []
            for n in range(args.requests):
                seconds, status = timed(path_of(n))
                if status != "HTTP/1.1 200 OK":
                    sys.exit(f"{name}: answered {status}")
                times.append(seconds * 1000)
            rows.append((name, times))
        for name, times in rows:
            print(f"{name}: {len(times)} requests, p50 {world.percentile(times, 0.5):.2f} ms, "
                  f"p99 {world.percentile(times, 0.99):.2f} ms, max {max(times):.2f} ms")
        rig.probe.quit()
        rig.probe = None
        rig.clear_settings()  # the prefix is kept between runs
    return 0


if __name__ == "__main__":
    sys.exit(main())
