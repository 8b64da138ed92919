"""The service unit (packaging/redo-velto-server.service) as systemd reads it, offline.

systemd-analyze checks it in a scratch root that holds this system's own units and a stand-in
for the program at the ExecStart path (verify refuses a unit whose command is not there), so
the check needs no running systemd and changes nothing on this machine. Then the settings the
service must have are read back one by one, and the sysusers file is run into the scratch root.
Set RV_SERVER_PROGRAM to the built program to also check that it takes the unit's flags.
"""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

PACKAGING = pathlib.Path(__file__).resolve().parents[2] / "packaging"
UNIT = PACKAGING / "redo-velto-server.service"
SYSUSERS = PACKAGING / "redo-velto-server.sysusers.conf"
SYSTEM_UNITS = pathlib.Path("/usr/lib/systemd/system")


def unit_settings(text):
    """{section: {key: [values in order]}}, as systemd reads a unit: a key may repeat."""
    settings, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = settings.setdefault(line.strip("[]"), {})
            continue
        key, _, value = line.partition("=")
        section.setdefault(key, []).append(value)
    return settings


class ScratchRoot:
    """A root with the system's units, the unit under test and a stand-in program."""

    def __init__(self, unit_text, program=True):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix="rv-unit-"))
        units = self.path / "usr/lib/systemd/system"
        shutil.copytree(SYSTEM_UNITS, units, symlinks=True)
        (units / UNIT.name).write_text(unit_text)
        if program:
            stand_in = self.path / "usr/bin/redo-velto-server"
            stand_in.parent.mkdir(parents=True)
            stand_in.write_text("#!/bin/sh\n")
            stand_in.chmod(0o755)

    def analyze(self, *args):
        return subprocess.run(
            ["systemd-analyze", *args, f"--root={self.path}", UNIT.name],
            capture_output=True, text=True, timeout=60)

    def close(self):
        shutil.rmtree(self.path)


class VerifyTest(unittest.TestCase):
    def verify(self, unit_text, program=True):
        root = ScratchRoot(unit_text, program)
        try:
            result = root.analyze("verify", "--man=no")
        finally:
            root.close()
        return result.returncode, (result.stdout + result.stderr).strip()

    def test_the_unit_verifies_without_a_word(self):
        code, said = self.verify(UNIT.read_text())
        self.assertEqual((code, said), (0, ""))

    def test_the_check_sees_what_is_wrong(self):
        # verify reports an unknown key or a bad value and still exits 0: only its silence is
        # a pass, and these show the check above would hear it.
        text = UNIT.read_text()
        cases = [
            ("a misspelt key", text.replace("ProtectSystem=", "ProtectSystm="), True,
             "Unknown key 'ProtectSystm'"),
            ("a bad value", text.replace("Restart=on-failure", "Restart=sometimes"), True,
             "sometimes"),
            ("no program", text, False, "/usr/bin/redo-velto-server is not executable"),
        ]
        for name, unit_text, program, heard in cases:
            with self.subTest(name):
                _, said = self.verify(unit_text, program)
                self.assertIn(heard, said)

    def test_its_exposure_is_low(self):
        root = ScratchRoot(UNIT.read_text())
        try:
            # The threshold is in tenths: 2.0 on the scale the report prints ("OK" is below 4).
            result = root.analyze("security", "--offline=yes", "--threshold=20", "--no-pager")
        finally:
            root.close()
        exposure = [l for l in result.stdout.splitlines() if "Overall exposure level" in l]
        print(exposure[0] if exposure else result.stdout[-500:])
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr)


class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.unit = unit_settings(UNIT.read_text())
        self.service = self.unit["Service"]

    def test_the_settings_the_service_needs(self):
        expected = {
            "User": ["redo-velto"],
            "StateDirectory": ["redo-velto"],
            "Restart": ["on-failure"],
            "AmbientCapabilities": ["CAP_NET_BIND_SERVICE"],
            "CapabilityBoundingSet": ["CAP_NET_BIND_SERVICE"],
            "NoNewPrivileges": ["yes"],
            "ProtectSystem": ["strict"],
            "PrivateTmp": ["yes"],
            "PrivateDevices": ["no"],  # the serial ports, parallel ports and GPIO chips are real
            "DevicePolicy": ["closed"],
        }
        for key, values in expected.items():
            with self.subTest(key):
                self.assertEqual(self.service.get(key), values)
        self.assertNotIn("DynamicUser", self.service)
        self.assertEqual(self.unit["Install"]["WantedBy"], ["multi-user.target"])

    def test_groups_and_devices_reach_every_port_kind(self):
        groups = " ".join(self.service.get("SupplementaryGroups", [])).split()
        # Both groups exist on every Debian system (base-passwd): a missing one stops the start.
        self.assertEqual(sorted(groups), ["dialout", "lp"])
        allowed = set(self.service.get("DeviceAllow", []))
        for device in ("ttyS", "ttyUSB", "ttyACM", "ttyAMA", "ppdev", "gpiochip"):
            with self.subTest(device):
                self.assertIn(f"char-{device} rw", allowed)

    def test_pages_and_setup_are_in_the_state_folder(self):
        (command,) = self.service["ExecStart"]
        words = command.split()
        self.assertEqual(words[0], "/usr/bin/redo-velto-server")
        flags = dict(zip(words[1::2], words[2::2]))
        self.assertEqual(flags, {"--pages": "/var/lib/redo-velto/pages",
                                 "--setup": "/var/lib/redo-velto/settings.txt"})

    def test_the_program_takes_the_units_flags(self):
        program = os.environ.get("RV_SERVER_PROGRAM", "")
        if not program:
            self.skipTest("RV_SERVER_PROGRAM names no built program")
        result = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        for flag in self.service["ExecStart"][0].split()[1::2]:
            with self.subTest(flag):
                self.assertIn(flag, result.stdout + result.stderr)


class SysusersTest(unittest.TestCase):
    def test_it_makes_the_units_user_with_the_state_folder_as_home(self):
        root = pathlib.Path(tempfile.mkdtemp(prefix="rv-sysusers-"))
        try:
            (root / "etc").mkdir()
            target = root / "usr/lib/sysusers.d/redo-velto-server.conf"
            target.parent.mkdir(parents=True)
            shutil.copy(SYSUSERS, target)
            result = subprocess.run(["systemd-sysusers", f"--root={root}", target.name],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            users = [l.split(":") for l in (root / "etc/passwd").read_text().splitlines()]
            groups = [l.split(":")[0] for l in (root / "etc/group").read_text().splitlines()]
        finally:
            shutil.rmtree(root)
        (user,) = [u for u in users if u[0] == "redo-velto"]
        self.assertEqual(user[5:], ["/var/lib/redo-velto", "/usr/sbin/nologin"])
        self.assertLess(int(user[2]), 1000, "a system user")
        self.assertIn("redo-velto", groups)


if __name__ == "__main__":
    unittest.main()
