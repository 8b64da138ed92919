"""Whether a request's head allows a change of the machine, as a model independent of the
program's code (the e2e oracle for junk requests): the head must end within the bytes held, its
header lines be well formed with at most one Host and one Origin, no Sec-Fetch-Site may say
anything but same-origin or none, an Origin must name Host's host and port, and Host must be a
form DNS rebinding cannot forge. The PC's own DNS names are left out: the junk never has them."""

SPACE = b" \t"
LOCAL_SUFFIXES = (b".localhost", b".local", b".lan", b".home.arpa", b".internal")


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


def _origin_matches(origin, host_header):
    scheme, sep, rest = origin.partition(b"://")
    if not sep:
        return False
    from_host, from_port = _authority(rest)
    to_host, to_port = _authority(host_header)
    if from_port < 0 or to_port < 0:
        return False
    if from_port == 0:
        from_port = {b"http": 80, b"https": 443}.get(scheme.lower(), -1)
    to_port = to_port or 80
    return from_port == to_port and from_host.lower() == to_host.lower()


def may_change(data):
    lines = data.split(b"\n")
    # The last piece has no line end: it is cut short, never the head's end.
    ended, hosts, origins = False, [], []
    for line in lines[1:-1]:
        if line.endswith(b"\r"):
            line = line[:-1]
        if not line:
            ended = True
            break
        colon = line.find(b":")
        if line[:1] in (b" ", b"\t") or colon <= 0 or any(c in SPACE for c in line[:colon]):
            return False
        name, value = line[:colon].lower(), line[colon + 1:].strip(SPACE)
        if name == b"sec-fetch-site" and value.lower() not in (b"same-origin", b"none"):
            return False
        if name == b"host":
            hosts.append(value)
        if name == b"origin":
            origins.append(value)
    if not ended or len(hosts) > 1 or len(origins) > 1:
        return False
    if hosts:
        host, port = _authority(hosts[0])
        if port < 0 or not (_ipv4(host) or _ipv6(host) or _local_name(host)):
            return False
    return not origins or (bool(hosts) and _origin_matches(origins[0], hosts[0]))
