"""The emulator as a program: READY line, ways to stop, address policy and command-line faults."""

import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import gvcp_packets as gp
import net_policy
from emu_testlib import EMULATOR, GvcpClient, emulator_process, free_loopback_address

STOP_TIMEOUT_S = 5.0


def run_to_end(*arguments, timeout=10.0, stdin=subprocess.DEVNULL):
    return subprocess.run([sys.executable, EMULATOR] + list(arguments), stdin=stdin, capture_output=True,
                          text=True, timeout=timeout)


class ReadyAndStopTest(unittest.TestCase):
    def test_ready_line_and_stop_on_sigterm(self):
        ip = free_loopback_address()
        with emulator_process("--ip", ip) as (process, info):
            for key in ("ip", "ports", "mac", "serial", "camera_id", "handle", "family", "pid", "device_type"):
                self.assertIn(key, info)
            self.assertEqual((ip, {"gvcp": 3956, "update": 8889, "laser": 9700}, "gige", process.pid), (info["ip"], info["ports"],
                                                                         info["family"], info["pid"]))
            client = GvcpClient(ip, 3956)
            self.addCleanup(client.close)
            self.assertEqual((0, 3000), client.read_register(0x0938))
            process.send_signal(signal.SIGTERM)
            self.assertEqual(0, process.wait(STOP_TIMEOUT_S))
            self.assertEqual("", process.stdout.read(), "exactly one line on stdout")

    def test_stops_when_stdin_closes(self):
        with emulator_process("--ip", free_loopback_address(), "--family", "varrik") as (process, info):
            self.assertEqual({"varrik": 8088}, info["ports"])
            process.stdin.close()
            self.assertEqual(0, process.wait(STOP_TIMEOUT_S))
            self.assertIn("stdin closed", process.stderr.read())

    def test_stops_after_its_lifetime(self):
        started = time.monotonic()
        result = run_to_end("--ip", free_loopback_address(), "--lifetime", "0.5")
        self.assertEqual(0, result.returncode)
        self.assertLess(time.monotonic() - started, STOP_TIMEOUT_S)
        self.assertEqual(1, len(result.stdout.splitlines()))
        self.assertIn("lifetime", result.stderr)


class RefusalsTest(unittest.TestCase):
    def test_refused_starts(self):
        cases = (
            ("non-loopback address", ["--ip", "192.0.2.10"], "not a loopback address"),
            ("broadcast outside a namespace", ["--ip", "127.0.0.5", "--broadcast"], "--netns-ok"),
            ("unknown scenario key", ["--ip", "127.0.0.5", "--scenario", '{"nope": 1}'], "unknown key"),
            ("lifetime 0", ["--ip", "127.0.0.5", "--lifetime", "0"], "lifetime"),
            ("scenario file missing", ["--ip", "127.0.0.5", "--scenario", "/nonexistent.json"], "No such file"),
        )
        for name, arguments, message in cases:
            with self.subTest(name):
                result = run_to_end(*arguments)
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertEqual("", result.stdout)
                self.assertIn(message, result.stderr)

    def test_second_emulator_on_a_taken_address_fails(self):
        ip = free_loopback_address()
        with emulator_process("--ip", ip):
            result = run_to_end("--ip", ip)
        self.assertEqual((1, ""), (result.returncode, result.stdout))
        self.assertIn("cannot listen on %s:3956" % ip, result.stderr)

    @unittest.skipIf(net_policy.namespace_problem() is None, "only meaningful outside a test namespace")
    def test_netns_ok_is_refused_outside_a_test_namespace(self):
        result = run_to_end("--ip", "192.0.2.10", "--netns-ok")
        self.assertEqual(1, result.returncode)
        self.assertIn("private network namespace", result.stderr)


class ShortcutsTest(unittest.TestCase):
    def exchange_with(self, *arguments, reads=4):
        ip = free_loopback_address()
        with emulator_process("--ip", ip, *arguments) as _:
            client = GvcpClient(ip, 3956)
            try:
                return [client.command(gp.READREG_CMD, struct.pack(">I", 0x0938), timeout=0.4) for _ in range(reads)]
            finally:
                client.close()

    def test_fault_shortcuts(self):
        statuses = lambda acks: [None if ack is None else ack.status for ack in acks]   # noqa: E731
        self.assertEqual([0x8006] * 4, statuses(self.exchange_with("--error-status", "0x8006")))
        self.assertEqual([None] * 4, statuses(self.exchange_with("--silent")))
        self.assertEqual([0, None, 0, None], statuses(self.exchange_with("--drop-every", "2")))
        self.assertEqual([None], statuses(self.exchange_with("--delay-ms", "600", reads=1)))

    def test_deny_privilege_scenario_file_and_event_log(self):
        ip = free_loopback_address()
        with tempfile.TemporaryDirectory() as folder:
            scenario = os.path.join(folder, "scenario.json")
            with open(scenario, "w") as handle:
                json.dump({"features": {"1001": 321}, "memory": {"QZ_STRING_CUSTOM_ID": "custom-7"}}, handle)
            log = os.path.join(folder, "events.jsonl")
            with emulator_process("--ip", ip, "--scenario", scenario, "--deny-privilege", "--event-log", log,
                                  "--serial", "S-42", "--model-code", "30") as (process, info):
                self.assertEqual(("S-42", 4002), (info["serial"], info["device_type"]))
                client = GvcpClient(ip, 3956)
                self.addCleanup(client.close)
                self.assertEqual(gp.STATUS_ACCESS_DENIED, client.write_register(0x0A00, 2))
                self.assertEqual((0, 321), client.read_register(0x1000209C))
                self.assertEqual((0, b"custom-7\0"), client.read_memory(0x1007C000, 9))
                process.terminate()
                process.wait(STOP_TIMEOUT_S)
            with open(log) as handle:
                events = [json.loads(line) for line in handle]
        self.assertIn("privilege_denied", [event["event"] for event in events])
        self.assertEqual("stopped", events[-1]["event"])


if __name__ == "__main__":
    unittest.main()
