"""Requests past the 1024-byte buffer and pages far past any socket buffer arrive whole."""

from lib.cases import case
from lib.http import expect_answer, get
from lib.pages import response


@case("window", "server", "commands")
def long_requests(rig):
    rig.start()
    # A browser's request passes 1024 bytes once it carries cookies or a long URL.
    request = (b"GET /c HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + b"k=" + b"v" * 3000 +
               b"\r\nUser-Agent: e2e\r\n\r\n")
    assert len(request) > 3000
    for attempt in range(20):
        expect_answer(get(request), rig.page("c"), f"a {len(request)}-byte request, try {attempt}")


@case("window", "server", "commands")
def one_mebibyte_page(rig):
    body = bytes(range(256)) * 4096
    page = response(body, content_type="application/octet-stream")
    rig.set_page("a", page)
    rig.start()
    for attempt in range(3):
        expect_answer(get(b"GET / HTTP/1.1\r\n\r\n", timeout=60), page,
                      f"a page of {len(page)} bytes, try {attempt}")
