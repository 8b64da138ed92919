"""Whether a request's head allows a change of the machine, or the state answer, as a model
independent of the program's code (the e2e oracle for junk requests).

A change: the head must end within the bytes held, its header lines be well formed with at most
one Host, Origin and Referer, Host must be a form DNS rebinding cannot forge; then the first of
Sec-Fetch-Site (same-origin or none), Origin (Host's host and port), the panel's own header, and
Referer (its page's host and port) decides; with none of them, a head that looks like a browser's
(a User-Agent with "Mozilla/", any Sec-Fetch-* header) is refused. The state answer: every whole
Host line must be such a form, and a head that fills the 1024 bytes of a receive before any whole
Host line or its end is refused. The PC's own DNS names are left out: the junk never has them."""

SPACE = b" \t"
LOCAL_SUFFIXES = (b".localhost", b".local", b".lan", b".home", b".localdomain", b".home.arpa",
                  b".internal")
PANEL_HEADER = b"x-redo-velto-panel"
RECEIVE = 1024


def _authority(text):
    """(host, port): port 0 when none is named, -1 when what follows the host is no port."""
    if text.startswith(b"["):
        end = text.find(b"]")
        if end < 0:
            return text, -1
        end += 1
    else:
        end = text.find(b":")
        end = len(text) if end < 0 else end
    host, rest = text[:end], text[end:]
    if not rest:
        return host, 0
    digits = rest[1:]
    if rest[:1] != b":" or not digits.isdigit() or len(digits) > 5 or int(digits) > 65535:
        return host, -1
    return host, int(digits)


def _ipv4(host):
    parts = host.split(b".")
    return len(parts) == 4 and all(p.isdigit() and len(p) <= 3 and int(p) <= 255 for p in parts)


def _ipv6(host):
    inside = host[1:-1]
    return (len(host) >= 4 and host[:1] == b"[" and host[-1:] == b"]" and b":" in inside and
            all(chr(c) in "0123456789abcdefABCDEF:." for c in inside))


def _local_name(host):
    if not host or host[:1] == b"." or host[-1:] == b"." or b".." in host:
        return False
    if not all(chr(c).isascii() and (chr(c).isalnum() or c in b"-.") for c in host):
        return False
    host = host.lower()
    return b"." not in host or host.endswith(LOCAL_SUFFIXES)


def _same_origin(url, host_header):
    """Whether "scheme://host[:port]..." names Host's host and port."""
    scheme, sep, rest = url.partition(b"://")
    if not sep:
        return False
    for end in b"/?#":
        rest = rest.split(bytes([end]))[0]
    if b"@" in rest:
        return False
    from_host, from_port = _authority(rest)
    to_host, to_port = _authority(host_header)
    if from_port < 0 or to_port < 0:
        return False
    if from_port == 0:
        from_port = {b"http": 80, b"https": 443}.get(scheme.lower(), -1)
    to_port = to_port or 80
    return from_port == to_port and from_host.lower() == to_host.lower()


def _host_allowed(value):
    host, port = _authority(value)
    return port >= 0 and (_ipv4(host) or _ipv6(host) or _local_name(host))


def _whole_lines(data):
    """The header lines that end within `data` (each without its line end), and whether the
    head's empty line was among them."""
    lines = []
    for line in data.split(b"\n")[1:-1]:  # the last piece has no line end: cut short
        if line.endswith(b"\r"):
            line = line[:-1]
        if not line:
            return lines, True
        lines.append(line)
    return lines, False


def head_ended(data):
    """Whether the head's empty line lies within `data`."""
    return _whole_lines(data)[1]


def may_change(data):
    lines, ended = _whole_lines(data)
    if not ended:
        return False
    hosts, origins, referers, sites = [], [], [], []
    browser = panel = False
    for line in lines:
        colon = line.find(b":")
        if line[:1] in (b" ", b"\t") or colon <= 0 or any(c in SPACE for c in line[:colon]):
            return False
        name, value = line[:colon].lower(), line[colon + 1:].strip(SPACE)
        browser |= name.startswith(b"sec-fetch-")
        browser |= name == b"user-agent" and b"mozilla/" in value.lower()
        panel |= name == PANEL_HEADER
        {b"host": hosts, b"origin": origins, b"referer": referers,
         b"sec-fetch-site": sites}.get(name, []).append(value)
    if len(hosts) > 1 or len(origins) > 1 or len(referers) > 1:
        return False
    if hosts and not _host_allowed(hosts[0]):
        return False
    host = hosts[0] if hosts else None
    if sites:
        return all(site.lower() in (b"same-origin", b"none") for site in sites)
    if origins:
        return host is not None and _same_origin(origins[0], host)
    if panel:
        return True
    if referers:
        return host is not None and _same_origin(referers[0], host)
    return not browser


def may_read_state(data):
    lines, ended = _whole_lines(data)
    hosts = []
    for line in lines:
        name, colon, value = line.partition(b":")
        if colon and name.strip(SPACE).lower() == b"host":
            hosts.append(value.strip(SPACE))
    if any(not _host_allowed(host) for host in hosts):
        return False
    return ended or bool(hosts) or len(data) < RECEIVE
