"""The page files the cases serve: each a complete HTTP response, each easy to tell apart."""


def response(body, content_type="text/html"):
    return (f"HTTP/1.1 200 OK\r\nContent-Type: {content_type}\r\nContent-Length: {len(body)}\r\n"
            "Connection: close\r\n\r\n").encode("latin-1") + body


DEFAULT = {
    "a": response(b"<html><body>page a: the start page</body></html>\n"),
    "c": response(b"<html><body>page c: the command page</body></html>\n"),
    "s": response(b"<html><body>page s: the move was made</body></html>\n"),
}

# The fixed answer of the "x" route: 65 bytes, no space after the colons.
READY = b"HTTP/1.1 200 OK\r\nContent-Length:4\r\nContent-Type:text/html\r\n\r\ngata"
assert len(READY) == 65
