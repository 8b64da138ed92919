"""The registry of cases and the features of the program they need."""

import dataclasses

CASES = []


@dataclasses.dataclass
class Case:
    name: str
    run: object
    needs: tuple
    timeout: float  # seconds for the whole case, start-up and clean-up included
    resets: str  # why the case resets connections on purpose; "": every one must end in order
    programs: tuple  # the programs it runs against: "wine" (Project1.exe), "native"


# The programs a case about the server, motion, the guard, the store or the panel runs against:
# the same table, two programs (redo-velto-server through lib/native_rig.py).
BOTH = ("wine", "native")


def case(*needs, timeout=120, resets="", programs=("wine",)):
    """Registers a case. `needs` names features of the program (see FEATURES) it exercises;
    `resets` says why the case resets connections on purpose (without it, a connection reset
    while the case runs fails it); `programs`, which programs it runs against."""
    unknown = set(needs) - set(FEATURES)
    if unknown:
        raise ValueError(f"unknown features {unknown}")

    def register(function):
        module = function.__module__.rsplit(".", 1)[-1].removesuffix("_cases")
        CASES.append(Case(f"{module}.{function.__name__}", function, needs, timeout, resets,
                          programs))
        return function
    return register


# The parts of the program a case exercises, as labels for reading and selecting cases.
FEATURES = {
    "window": "Window1 and the visual runtime (runtime/)",
    "server": "the control server (server/)",
    "commands": "window1Proc and the operator's commands (app/)",
    "port_output": "the port output, through the recording port library (tools/inpout32/)",
    "setup": "the machine's setup kept in the local application data folder (setup/)",
}
