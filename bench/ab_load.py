"""The load the serving benchmarks put on a server: ab runs, one request per connection as a
browser makes them (no keep-alive), and what one run's output says. Shared by bench/serve.py,
bench/round_trips.py and bench/profile.py."""

import re
import subprocess
from pathlib import Path

CLIENTS = (1, 8)
WARM_UP = 200  # requests before each measurement, not counted


class Round:
    """One ab run: its counts, its time and its percentiles."""

    def __init__(self, output, body_size, csv_path):
        def number(label):
            found = re.search(rf"^{label}:\s+([\d.]+)", output, re.M)
            return float(found.group(1)) if found else 0.0

        self.complete = int(number("Complete requests"))
        self.failed = int(number("Failed requests"))
        self.non_2xx = int(number("Non-2xx responses"))
        self.seconds = number("Time taken for tests")
        # Body bytes short of complete answers (ab also counts each answer whose length differs
        # from the first one's as a "Length" failure).
        self.missing_bytes = self.complete * body_size - int(number("HTML transferred"))
        detail = re.search(r"\(Connect: (\d+), Receive: (\d+), Length: (\d+), Exceptions: (\d+)\)",
                           output)
        self.detail = [int(n) for n in detail.groups()] if detail else [0, 0, 0, 0]
        self.percentiles = {}
        for line in Path(csv_path).read_text().splitlines()[1:]:
            percent, ms = line.split(",")
            self.percentiles[int(percent)] = float(ms)




AB_CPUS = None  # with --pin: the CPUs ab may use, none of them the servers'


def ab(port, requests, clients, csv_path):
    command = ["taskset", "-c", AB_CPUS] if AB_CPUS else []
    command += ["ab", "-q", "-r", "-s", "30", "-n", str(requests), "-c", str(clients),
               "-e", str(csv_path), f"http://127.0.0.1:{port}/"]
    result = subprocess.run(command, capture_output=True, text=True, timeout=3600)
    if result.returncode != 0 and "Requests per second" not in result.stdout:
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout

