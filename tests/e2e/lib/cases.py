"""The registry of cases and the features of the program they need."""

import dataclasses
import re
from pathlib import Path

CASES = []


@dataclasses.dataclass
class Case:
    name: str
    run: object
    needs: tuple
    timeout: float  # seconds for the whole case, start-up and clean-up included


def case(*needs, timeout=120):
    """Registers a case. `needs` names features of the program (see FEATURES) it exercises."""
    unknown = set(needs) - set(FEATURES)
    if unknown:
        raise ValueError(f"unknown features {unknown}")

    def register(function):
        module = function.__module__.rsplit(".", 1)[-1].removesuffix("_cases")
        CASES.append(Case(f"{module}.{function.__name__}", function, needs, timeout))
        return function
    return register


def _defines_window1_proc(root):
    pattern = re.compile(r"\bwindow1Proc\s*\([^;{]*\)\s*\{", re.S)
    return any(pattern.search(path.read_text(errors="replace"))
               for path in (root / "app").glob("*.cpp"))


# Each feature: what it is, and how the source tree shows that it has landed. A case that needs a
# feature the tree does not have yet is skipped with that reason; once the feature is in the tree
# the case runs, and fails if the program does not behave.
FEATURES = {
    "window": ("Window1 and the visual runtime (runtime/)",
               lambda root: (root / "runtime").is_dir()),
    "server": ("the control server (server/)", lambda root: (root / "server").is_dir()),
    "commands": ("window1Proc (defined in app/)", _defines_window1_proc),
    "port_output": ("the recording port library (tools/inpout32/)",
                    lambda root: (root / "tools" / "inpout32").is_dir()),
}


def missing_features(needs, root):
    """The descriptions of the features in `needs` that the tree at `root` does not have."""
    root = Path(root)
    return [FEATURES[name][0] for name in needs if not FEATURES[name][1](root)]
