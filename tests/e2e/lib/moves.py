"""The step sequence a move must make, independently of the program's code.

Every move reaches its point: after pass k of m passes (m the minor delta) the major steps so far
are floor(k * major / m); each pass ends in one minor step. Equal deltas make Y the major axis. A
move along one axis steps that axis's delta in its case's major code; the null move steps nothing.
A delta of 2^31 or more is refused: no step at all.
"""

TRACE = {"B": 0, "A": 1, "D": 2, "C": 3}  # the number each step shows in its "nDebug" box
WORD = 2 ** 32


def steps(previous_x, previous_y, x, y):
    """The step codes of the move from (previous_x, previous_y) to (x, y), all taken unsigned, as a
    string such as "BBBDBBBD"; None when the move is refused."""
    previous_x, previous_y, x, y = (value % WORD for value in (previous_x, previous_y, x, y))
    x_up, y_up = x > previous_x, y > previous_y
    x_delta = x - previous_x if x_up else previous_x - x
    y_delta = y - previous_y if y_up else previous_y - y
    if x_delta >= 2 ** 31 or y_delta >= 2 ** 31:
        return None
    x_code, y_code = ("B" if x_up else "A"), ("D" if y_up else "C")
    if x_delta > y_delta:
        major, minor, major_code, minor_code = x_delta, y_delta, x_code, y_code
    else:
        major, minor, major_code, minor_code = y_delta, x_delta, y_code, x_code
    if minor == 0:
        return major_code * major
    out = []
    for k in range(1, minor + 1):
        out.append(major_code * (k * major // minor - (k - 1) * major // minor))
        out.append(minor_code)
    return "".join(out)


def traces(codes):
    """The texts of the trace boxes of those steps."""
    return [str(TRACE[code]) for code in codes]
