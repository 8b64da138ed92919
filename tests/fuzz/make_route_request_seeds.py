#!/usr/bin/env python3
"""Writes the seeds of the route_request target to corpus/route_request/: scripts of operations in
the format that route_request_fuzz.cpp reads (its enum Op), one per file, named for what they do.
Run it again after a change of that format."""
import os
import struct

CONNECT, READ, WRITE, PEER_CLOSE, MORE, SLOW, TIME, OPERATOR, CLOSE_BOX, ANY_EVENT = range(10)
OP_COUNT = 10
LINK_CLOSE, LINK_OPEN, LINK_OPEN_NO_PORT, PORT_DRIVER, PAGE_C, ABOUT = range(6)
FD_READ, FD_WRITE, FD_ACCEPT, FD_CLOSE = 0x01, 0x02, 0x08, 0x20


def with_length(data):
    return struct.pack('<H', len(data)) + data


def connect(request, reuse=False):
    return bytes([CONNECT + (OP_COUNT if reuse else 0)]) + with_length(request)


def read(k): return bytes([READ, k])
def write(k): return bytes([WRITE, k])
def peer_close(k): return bytes([PEER_CLOSE, k])
def more(k, data): return bytes([MORE]) + with_length(data) + bytes([k])
def slow(k, limit, room16): return bytes([SLOW, limit, room16, k])
def time(quarters): return bytes([TIME, quarters])
def operator(action): return bytes([OPERATOR, action])
def close_box(): return bytes([CLOSE_BOX])
def any_event(code, error, socket): return bytes([ANY_EVENT, code, error, socket - 100])


def request(line, headers=b''):
    return line.encode() + b'\r\nHost: cnc\r\nUser-Agent: seed\r\n' + headers + b'\r\n'


def served(k, line):
    """Client #k connects with `line`; FD_WRITE then FD_READ, as Windows Sockets reports them."""
    return connect(request(line)) + write(k) + read(k)


ROUTE_LINES = {
    'page-a': 'GET / HTTP/1.1',
    'no-route-favicon': 'GET /favicon.ico HTTP/1.1',
    'ready-response': 'GET /x HTTP/1.1',
    'state-answer': 'GET /q HTTP/1.1',
    'page-c': 'GET /c HTTP/1.1',
    'upper-case-c': 'GET /C HTTP/1.1',
    'motion-road-example': 'GET /s?e=3&p=20&X120&Y40&Z7 HTTP/1.1',
    'motion-line-zero': 'GET /s?e=0&p=20&X1&Y1 HTTP/1.1',
    'style-css': 'GET /style.css HTTP/1.1',
    'port-one': 'GET /?aa=A HTTP/1.1',
    'port-nothing': 'GET /?aa=1 HTTP/1.1',
    'port-two': 'GET /?aa=c HTTP/1.1',
    'port-page-a': 'GET /?aa=V HTTP/1.1',
    'port-zero': 'GET /?aa=S HTTP/1.1',
    'post': 'POST /s?e=1 HTTP/1.1',
    'close-box': 'GET /k?1 HTTP/1.1',
    'hold': 'GET /g HTTP/1.1',
    'release': 'GET /n HTTP/1.1',
    'open-link-named': 'GET /o?COM1 HTTP/1.1',
    'open-link-name-too-long': 'GET /o?COM123 HTTP/1.1',
    'close-link': 'GET /j HTTP/1.1',
    'setup-write': 'GET /u?k=workX&v=50%2010 HTTP/1.1',
    'setup-remove': 'GET /u?k=workX&v= HTTP/1.1',
    'setup-bad-key': 'GET /u?k=work%20X&v=1 HTTP/1.1',
    'setup-read': 'GET /v HTTP/1.1',
}

SEEDS = {name: served(0, line) for name, line in ROUTE_LINES.items()}
SEEDS.update({
    'port-routes-with-driver': operator(PORT_DRIVER) + b''.join(
        served(k, line) for k, line in enumerate(
            ['GET /?aa=A HTTP/1.1', 'GET /?aa=c HTTP/1.1', 'GET /?aa=S HTTP/1.1'])),
    'motion-link-open': operator(LINK_OPEN) + served(0, 'GET /s?e=1&p=2&X4&Y2 HTTP/1.1'),
    'style-css-repeats-move': served(0, 'GET /s?e=1&X3&Y1 HTTP/1.1') +
                              served(1, 'GET /style.css HTTP/1.1'),
    # A page request and a second move arrive while the first move's first box is open.
    'nested-in-move': connect(request('GET /s?e=2&X3&Y0 HTTP/1.1')) + read(0) +
                      served(1, 'GET /c HTTP/1.1') +
                      served(2, 'GET /s?e=3&X0&Y2 HTTP/1.1') + close_box() +
                      operator(LINK_OPEN) + close_box() + operator(LINK_CLOSE) + close_box(),
    # The state answer inside a move, with a motion request held and the link closed midway.
    'state-in-move': operator(LINK_OPEN) + connect(request('GET /s?e=2&X3&Y1 HTTP/1.1')) +
                     read(0) + served(1, 'GET /q HTTP/1.1') + close_box() +
                     served(2, 'GET /s?e=3&X0&Y0 HTTP/1.1') + operator(LINK_CLOSE) +
                     served(3, 'GET /q HTTP/1.1') + close_box() + close_box(),
    # The boxes of a move closed by their serial numbers, a repeated close, hold and release.
    'window-routes-in-move': connect(request('GET /s?e=2&X3&Y1 HTTP/1.1')) + read(0) +
                             served(1, 'GET /k?1 HTTP/1.1') + served(2, 'GET /k?1 HTTP/1.1') +
                             close_box() + served(3, 'GET /g HTTP/1.1') + close_box() +
                             served(4, 'GET /n HTTP/1.1') + served(5, 'GET /q HTTP/1.1') +
                             close_box() + close_box(),
    # ">" from a client inside a step's box: its result box nests there and is closed by number.
    'open-link-route-in-move': connect(request('GET /s?e=2&X2&Y0 HTTP/1.1')) + read(0) +
                               connect(request('GET /o?COM1 HTTP/1.1')) + read(1) +
                               served(2, 'GET /k?2 HTTP/1.1') + close_box() +
                               served(3, 'GET /j HTTP/1.1') + close_box() + close_box(),
    # A client that takes 48 bytes, then 256 on each FD_WRITE; one that takes nothing until it is
    # dropped 10 s on.
    'slow-reader': slow(0, 0, 0) + connect(request('GET /x HTTP/1.1')) + slow(0, 100, 3) +
                   read(0) + write(0) + write(0) + write(0),
    'stalled-reader': connect(request('GET /s?e=0&X1 HTTP/1.1')) + slow(0, 0, 0) + read(0) +
                      time(41) + write(0),
    # Changes from another site are refused; its page requests are answered.
    'cross-site': served(0, 'GET /?aa=A HTTP/1.1') + connect(request(
        'GET /s?e=1&X3 HTTP/1.1', b'Sec-Fetch-Site: cross-site\r\n')) + write(1) + read(1) +
        connect(request('GET /c HTTP/1.1', b'Origin: http://evil.example\r\n')) + write(2) +
        read(2),
    'peer-gone-then-stale': connect(b'') + write(0) + peer_close(0) + read(0) +
                            any_event(FD_READ, 0, 101) + any_event(FD_CLOSE, 0x27, 101),
    'idle-connection': connect(b'') + write(0) + time(130) + read(0),
    'no-carriage-return': connect(b'GET /s?e=1&p=1&X9&Y9') + read(0),
    'rest-arrives-later': connect(b'GET /c HT') + read(0) + more(0, b'TP/1.1\r\n\r\n') + read(0),
    'reused-socket-number': served(0, 'GET / HTTP/1.1') +
                            connect(request('GET /c HTTP/1.1'), reuse=True) + read(0),
    'short-request': connect(b'GET /f\r\n') + read(0),
    'short-after-v': served(0, 'GET /?aa=V HTTP/1.1') + connect(b'GET /f\r\n') + read(1),
    'long-request': served(0, 'GET /c?' + 'q' * 1400 + ' HTTP/1.1'),
    # The operator's buttons and About while a move steps; a failed open, then a good one.
    'buttons-during-move': connect(request('GET /s?e=1&p=3&X3&Y1 HTTP/1.1')) + read(0) +
                           operator(LINK_OPEN_NO_PORT) + close_box() + close_box() +
                           operator(LINK_OPEN) + served(1, 'GET /x HTTP/1.1') + close_box() +
                           close_box() + operator(ABOUT) + close_box() + operator(LINK_CLOSE),
    'missing-page': operator(PAGE_C) + served(0, 'GET /c HTTP/1.1') +
                    served(1, 'GET /x HTTP/1.1'),
    'empty-page': operator(PAGE_C) + operator(PAGE_C) + served(0, 'GET /c HTTP/1.1') +
                  served(1, 'GET /x HTTP/1.1'),
    # Seventeen motion requests arrive during a move: sixteen are held, one is closed.
    'held-queue-overflows': connect(request('GET /s?e=1&X2&Y0 HTTP/1.1')) + read(0) + b''.join(
        served(k, f'GET /s?e={k}&X{k % 3}&Y1 HTTP/1.1') for k in range(1, 18)) + close_box(),
    # Sixty-five clients connect and none sends its request: one past the table is closed at once,
    # the rest when they have been idle long enough.
    'connection-table-full': b''.join(connect(b'') for _ in range(65)) + time(125),
    'read-before-write': connect(request('GET / HTTP/1.1')) + connect(request('GET /c HTTP/1.1')) +
                         write(0) + write(1) + read(0) + read(1),
})

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'route_request')
os.makedirs(here, exist_ok=True)
for name, script in sorted(SEEDS.items()):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(script)
print(f'{len(SEEDS)} seeds in {here}')
