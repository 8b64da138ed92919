"""Failures and checks that show what was seen against what was wanted."""


class CaseFailure(AssertionError):
    """A case saw something other than what it wanted."""


class CaseSkip(Exception):
    """A case cannot run here; the message says why."""


def show(data, limit=240):
    """A bytes value as a short, readable repr, with its length when cut."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    if len(data) <= limit:
        return repr(data)
    return f"{data[:limit]!r}... ({len(data)} bytes)"


def _around(data, offset, width=60):
    start = max(0, offset - width // 2)
    return f"[{start}:] {data[start:start + width]!r}"


def expect_bytes(seen, wanted, what):
    """Fails with the first differing offset and both sides around it."""
    if seen == wanted:
        return
    first = next((i for i, (a, b) in enumerate(zip(seen, wanted)) if a != b),
                 min(len(seen), len(wanted)))
    if len(seen) <= 240 and len(wanted) <= 240:
        detail = f"\n  seen:   {show(seen)}\n  wanted: {show(wanted)}"
    else:
        detail = f"\n  seen:   {_around(seen, first)}\n  wanted: {_around(wanted, first)}"
    raise CaseFailure(f"{what}: {len(seen)} bytes seen, {len(wanted)} wanted, "
                      f"first difference at offset {first}{detail}")


def expect_equal(seen, wanted, what):
    if seen != wanted:
        raise CaseFailure(f"{what}:\n  seen:   {seen!r}\n  wanted: {wanted!r}")


def expect(condition, message):
    if not condition:
        raise CaseFailure(message)
