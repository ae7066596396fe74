"""The emulator against an independent GVCP peer: aravis' arv-tool-0.8.

aravis probes networks with broadcasts, so these tests run only inside a network namespace of their
own (ctest starts them through scripts/netns-run.sh); they fail rather than run anywhere else.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import net_policy
from emu_testlib import emulator_process, free_loopback_address, require_program

TOOL_TIMEOUT_S = 20


def setUpModule():
    problem = net_policy.namespace_problem()
    if problem is not None:
        raise RuntimeError("run this test inside its own network namespace (scripts/netns-run.sh): " + problem)


class AravisTest(unittest.TestCase):
    def setUp(self):
        self.arv_tool = require_program("arv-tool-0.8")
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.event_log = os.path.join(self.folder, "events.jsonl")

    def start(self, *arguments):
        self.ip = free_loopback_address()
        context = emulator_process("--ip", self.ip, "--event-log", self.event_log, *arguments)
        process, info = context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        return info

    def arv(self, *arguments):
        result = subprocess.run([self.arv_tool, "-a", self.ip] + list(arguments), capture_output=True, text=True,
                                timeout=TOOL_TIMEOUT_S, env=dict(os.environ, HOME=self.folder))
        self.assertEqual(0, result.returncode, result.stderr)
        return result.stdout

    def values(self, output):
        """name -> value text of `control` output lines "Name = value ..."."""
        return {match.group(1): match.group(2)
                for match in re.finditer(r"^(\S+) = (\S+)", output, re.MULTILINE)}

    def events(self):
        with open(self.event_log) as handle:
            return [json.loads(line) for line in handle]

    def test_registers_and_features(self):
        info = self.start()
        values = self.values(self.arv("control", "R[0x938]", "R[0x10007000]", "R[0x0904]", "Width", "Height",
                                      "DeviceVendorName", "DeviceModelName", "DeviceVersion", "DeviceID"))
        self.assertEqual({"R[0x00000938]": "0x00000bb8", "R[0x10007000]": "0x00000016",
                          "R[0x00000904]": "0x00000006", "Width": "640", "Height": "480",
                          "DeviceVendorName": "qzcamera", "DeviceModelName": "R5MaxGTOF",
                          "DeviceVersion": info["firmware"], "DeviceID": info["serial"]}, values)

    def test_writes_take_and_release_control(self):
        self.start()
        self.arv("control", "GevHeartbeatTimeout=5000", "R[0x1000209C]=0x4d2")
        values = self.values(self.arv("control", "R[0x938]", "R[0x1000209C]", "GevCCP"))
        self.assertEqual("0x00001388", values["R[0x00000938]"])
        self.assertEqual("0x000004d2", values["R[0x1000209c]"])
        names = [event["event"] for event in self.events()]
        self.assertGreaterEqual(names.count("privilege_taken"), 2)
        self.assertEqual(names.count("privilege_taken"), names.count("privilege_released"))
        self.assertNotIn("internal_error", names)

    def test_network_settings(self):
        self.start()
        self.arv("network", "ip=127.0.0.77", "mask=255.255.0.0", "gateway=127.0.0.1")
        output = self.arv("network")
        self.assertIn("Current IP: %s" % self.ip, output)
        self.assertIn("Persistent IP: 127.0.0.77", output)
        self.assertIn("Persistent Mask: 255.255.0.0", output)

    def test_error_statuses_reach_the_peer(self):
        self.start("--scenario", '{"faults": [{"command": "READREG", "address": "0x938", "action": "status", '
                                 '"status": "0x8006"}]}')
        output = self.arv("control", "R[0x938]", "R[0x10006000]")
        self.assertIn("R[0x00000938] read error", output)
        self.assertIn("access-denied", output)
        self.assertIn("R[0x10006000] read error", output)


if __name__ == "__main__":
    unittest.main()
