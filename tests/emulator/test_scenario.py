"""Scenario parsing and the counting rules of fault rules."""

import unittest

import emu_testlib  # noqa: F401
import gvcp_packets as gp
from scenario import Decision, Request, Scenario, ScenarioError

READ = Request("READREG", (0x938,))
WRITE = Request("WRITEREG", (0xA00,), (2,))


def fired(scenario, requests, elapsed_ms=0):
    return [decision.action if decision else None
            for decision in (scenario.decide(request, elapsed_ms) for request in requests)]


class ParseTest(unittest.TestCase):
    def test_refusals(self):
        cases = (
            ("unknown top-level key", {"fautls": []}),
            ("unknown identity key", {"identity": {"macc": "x"}}),
            ("unknown action", {"faults": [{"action": "explode"}]}),
            ("unknown command", {"faults": [{"action": "drop", "command": "READ"}]}),
            ("silence without length", {"faults": [{"action": "silence"}]}),
            ("every 0", {"faults": [{"action": "drop", "every": 0}]}),
            ("bad number", {"faults": [{"action": "drop", "skip": "many"}]}),
            ("deny not a list", {"privilege": {"deny": "0x0A00"}}),
            ("memory with two kinds", {"memory": {"CAPABILITY_ADDR": {"text": "a", "hex": "00"}}}),
            ("bad discovery form", {"discovery": {"form": "other"}}),
        )
        for name, entry in cases:
            with self.subTest(name):
                with self.assertRaises(ScenarioError):
                    Scenario(entry)

    def test_load_json_text_and_memory_forms(self):
        scenario = Scenario.load('{"memory": {"A": "x", "B": {"json": {"k": 1}}, "C": {"hex": "0102"}}}')
        self.assertEqual({"A": b"x\0", "B": b'{"k":1}\0', "C": b"\x01\x02"}, scenario.memory)
        self.assertEqual(frozenset({0xA00}), Scenario({"privilege": {"deny": ["0x0A00"]}}).privilege["deny"])
        self.assertIsNone(Scenario({"privilege": {"deny": "all"}}).privilege["deny"])


class CountingTest(unittest.TestCase):
    def test_every_skip_times(self):
        scenario = Scenario({"faults": [{"command": "READREG", "action": "drop", "skip": 1, "every": 2, "times": 2}]})
        self.assertEqual([None, None, "drop", None, "drop", None, None, None], fired(scenario, [READ] * 8))

    def test_match_by_address_and_value(self):
        scenario = Scenario({"faults": [{"command": "WRITEREG", "address": "0x0A00", "value": 0, "action": "drop"}]})
        release = Request("WRITEREG", (0xA00,), (0,))
        self.assertEqual([None, "drop", None], fired(scenario, [WRITE, release, READ]))
        ranged = Scenario({"faults": [{"address": ["0x900", "0x93F"], "action": "drop"}]})
        self.assertEqual(["drop", None], fired(ranged, [READ, WRITE]))

    def test_first_firing_rule_wins_but_all_count(self):
        scenario = Scenario({"faults": [
            {"command": "CONTROL", "action": "delay", "every": 2},
            {"command": "CONTROL", "action": "drop", "every": 3},
        ]})
        self.assertEqual([None, "delay", "drop", "delay", None, "delay"], fired(scenario, [READ] * 6))

    def test_after_ms_window(self):
        scenario = Scenario({"faults": [{"action": "drop", "after_ms": 1000}]})
        self.assertEqual([None], fired(scenario, [READ], elapsed_ms=999))
        self.assertEqual(["drop"], fired(scenario, [READ], elapsed_ms=1000))

    def test_silence_by_requests_and_duration(self):
        by_count = Scenario({"faults": [{"command": "READREG", "action": "silence", "requests": 3, "times": 1}]})
        self.assertEqual(["silence", "drop", "drop", None], fired(by_count, [READ, WRITE, READ, READ]))
        by_time = Scenario({"faults": [{"action": "silence", "duration_ms": 500, "times": 1}]})
        self.assertEqual(["silence"], fired(by_time, [READ], elapsed_ms=100))
        self.assertEqual(["drop"], fired(by_time, [READ], elapsed_ms=599))
        self.assertEqual([None], fired(by_time, [READ], elapsed_ms=600))

    def test_shapes(self):
        reply = gp.build_ack(0, gp.READREG_ACK, 7, b"\0\0\0\1")
        scenario = Scenario({"faults": [{"action": action, "delay_ms": 250, "bytes": 6}
                                        for action in ("wrong_ack_id", "wrong_ack_code", "truncate",
                                                       "duplicate", "delay", "drop_reply")]})
        shapes = []
        for rule in scenario.rules:
            shapes.append(Decision(rule.action, rule.index, delay_ms=rule.delay_ms, bytes=rule.bytes).shape(reply))
        self.assertEqual(8, gp.parse_ack(shapes[0][0][0]).ack_id)
        self.assertEqual(gp.WRITEREG_ACK, gp.parse_ack(shapes[1][0][0]).code)
        self.assertEqual(6, len(shapes[2][0][0]))
        self.assertEqual(2, len(shapes[3]))
        self.assertEqual([(reply, 0.25)], shapes[4])
        self.assertEqual([], shapes[5])


if __name__ == "__main__":
    unittest.main()
