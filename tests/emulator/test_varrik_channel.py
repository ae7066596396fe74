"""The second family's TCP command channel, spoken byte by byte as the tables of the wire format give it."""

import socket
import time
import unittest

from emu_testlib import EmulatorTestCase
from varrik_channel import decode_command, encode_command

TIMEOUT_S = 2.0


class RawClient:
    """A host end of the command channel that sends exactly the bytes it is given."""

    def __init__(self, ip, port):
        self.sock = socket.create_connection((ip, port), timeout=TIMEOUT_S)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def close(self):
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)
        time.sleep(0.02)   # one segment per send: the camera reads each chunk as one command

    def receive(self, timeout=TIMEOUT_S):
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(65536)
        except socket.timeout:
            return None

    def receive_exact(self, count, timeout=TIMEOUT_S):
        data = b""
        while len(data) < count:
            chunk = self.receive(timeout)
            if not chunk:
                break
            data += chunk
        return data


class ChannelTestCase(EmulatorTestCase):
    family = "varrik"

    def connect(self, emulator):
        info = emulator.ready_info()
        client = RawClient(info["ip"], info["command_port"])
        self.addCleanup(client.close)
        return client

    def open(self, scenario=None):
        emulator = self.start_emulator(scenario or {})
        client = self.connect(emulator)
        self.assertEqual(b"0", client.receive())
        return emulator, client


class EncodingTest(unittest.TestCase):
    def test_command_bytes_of_the_table(self):
        table = ((0, "30"), (7, "37"), (9, "39"), (23, "47"), (30, "4e"), (34, "52"), (38, "56"), (65, "71"),
                 (207, "ff"), (4001, "a10f"), (4003, "a30f"), (5001, "8913"), (6001, "7117"), (11001, "f92a"),
                 (1024, "0004"), (11520, "002d"))
        for code, wire in table:
            with self.subTest(code=code):
                self.assertEqual(wire, encode_command(code).hex())
                self.assertEqual(code, decode_command(bytes.fromhex(wire)))
        for code in (208, 255, -1):
            self.assertIsNone(encode_command(code))
        self.assertIsNone(decode_command(b"abc"))


class GreetingTest(ChannelTestCase):
    def test_one_client_at_a_time(self):
        emulator, first = self.open()
        second = self.connect(emulator)
        self.assertEqual(b"1", second.receive())
        second.send(b":")
        second.close()
        closed = emulator.events.wait_for(lambda e: e["event"] == "channel_closed", TIMEOUT_S)
        self.assertTrue(closed["goodbye"])
        third = self.connect(emulator)
        self.assertEqual(b"1", third.receive(), "the first client still holds the camera")
        first.close()
        emulator.events.wait_for(lambda e: e["event"] == "channel_closed" and not e["goodbye"], TIMEOUT_S)
        self.assertEqual(b"0", self.connect(emulator).receive())

    def test_greeting_forms(self):
        for name, section, expected in (("held", {"greeting": "1"}, b"1"), ("text", {"greeting": "hello"}, b"hello"),
                                        ("none", {"greeting": None}, None), ("close", {"greeting_close": True}, b"")):
            with self.subTest(name):
                emulator = self.start_emulator({"varrik": section})
                client = self.connect(emulator)
                self.assertEqual(expected, client.receive(0.5 if expected is None else TIMEOUT_S))


class ValueExchangeTest(ChannelTestCase):
    def test_get_and_set_of_an_int(self):
        emulator, client = self.open({"varrik": {"values": {"1017": 8}}})
        client.send(bytes.fromhex("092b"))          # get 1017: 11017
        self.assertEqual(b"0", client.receive())
        client.send(b"0")                           # continue
        self.assertEqual(bytes.fromhex("08000000"), client.receive_exact(4))
        client.send(bytes.fromhex("f903"))          # set 1017
        self.assertEqual(b"0", client.receive())
        client.send(bytes.fromhex("0a000000"))
        self.assertEqual(b"0", client.receive())
        self.assertEqual(10, emulator.camera.values.get(1017))

    def test_float_and_bool_values_and_the_zero_terminated_ack(self):
        _, client = self.open({"varrik": {"values": {"2008": 0.25, "3004": True}, "ack": "0\0"}})
        client.send(encode_command(12008))
        self.assertEqual(b"0\0", client.receive())
        client.send(b"0")
        self.assertEqual(bytes.fromhex("0000803e"), client.receive_exact(4))
        client.send(encode_command(13004))
        self.assertEqual(b"0\0", client.receive())
        client.send(b"0")
        self.assertEqual(b"\x01", client.receive_exact(1))

    def test_stop_and_keep_alive(self):
        emulator, client = self.open()
        client.send(b"0")                           # keep-alive: no answer
        self.assertIsNone(client.receive(0.3))
        client.send(b"9")
        self.assertEqual(b"0", client.receive())
        codes = [e["code"] for e in emulator.events.events("channel_command")]
        self.assertEqual([0, 9], codes)

    def test_a_chunk_of_three_bytes_is_no_command(self):
        emulator, client = self.open()
        client.send(b"abc")
        self.assertEqual(b"", client.receive())
        self.assertEqual("616263", emulator.events.events("channel_bad_chunk")[0]["hex"])


class FaultTest(ChannelTestCase):
    def fault(self, **rule):
        rule.setdefault("code", 11017)
        return {"varrik": {"channel_faults": [rule]}}

    def test_answers_of_the_fault_actions(self):
        cases = (
            ("refuse", {"action": "refuse", "text": "busy"}, b"busy"),
            ("long answer", {"action": "long_answer", "bytes": 1500}, b"x" * 1500),
            ("silence", {"action": "silence"}, None),
            ("close", {"action": "close"}, b""),
            ("send", {"action": "send", "bytes": 300}, bytes(i & 0xFF for i in range(300))),
        )
        for name, rule, expected in cases:
            with self.subTest(name):
                _, client = self.open(self.fault(**rule))
                client.send(bytes.fromhex("092b"))
                if expected is None:
                    self.assertIsNone(client.receive(0.5))
                else:
                    self.assertEqual(expected, client.receive_exact(len(expected)) if expected else client.receive())

    def test_refused_value_and_delay_and_stale_bytes(self):
        _, client = self.open(self.fault(code=1017, action="refuse", text="bad value", stage="value"))
        client.send(bytes.fromhex("f903"))
        self.assertEqual(b"0", client.receive())
        client.send(bytes.fromhex("08000000"))
        self.assertEqual(b"bad value", client.receive())

        _, client = self.open(self.fault(action="delay", delay_ms=400))
        started = time.monotonic()
        client.send(bytes.fromhex("092b"))
        self.assertEqual(b"0", client.receive())
        self.assertGreaterEqual(time.monotonic() - started, 0.35)

        _, client = self.open(self.fault(code=9, action="stale", text="0", delay_ms=200))
        client.send(b"9")
        self.assertEqual(b"0", client.receive())
        self.assertEqual(b"0", client.receive(), "the stale byte follows alone")

    def test_rules_count_their_commands(self):
        _, client = self.open(self.fault(action="refuse", text="busy", skip=1, times=1))
        answers = []
        for _ in range(3):
            client.send(bytes.fromhex("092b"))
            answer = client.receive()
            answers.append(answer)
            if answer == b"0":
                client.send(b"0")
                client.receive_exact(4)
        self.assertEqual([b"0", b"busy", b"0"], answers)


if __name__ == "__main__":
    unittest.main()
