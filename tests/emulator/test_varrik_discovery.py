"""Second-family discovery ("VRGET") and address change ("VRSET"), read the way the SDK reads them."""

import unittest

from emu_testlib import EmulatorTestCase, GvcpClient, free_loopback_address
from varrik_discovery import build_set_request, valid_ipv4


def read_reply(data):
    """The record the SDK makes of a second-family reply (None when it does not qualify)."""
    v = data.find(b"VR")
    if len(data) < 18 or v < 0 or v > len(data) - 2:
        return None
    camera_id, rest = data[:11].decode("latin-1"), data[11:].decode("latin-1")
    if "#" in rest:
        ip, mac = rest.split("#", 1)
        mac = mac[:17]
        handle = int("".join(c for c in mac if c in "0123456789abcdefABCDEF"), 16)
        return {"camera_id": camera_id, "ip": ip.split("\0")[0], "mac": mac, "handle": handle}
    digits = data[8:11].decode("latin-1")
    return {"camera_id": camera_id, "ip": rest, "handle": int(digits) if digits.isdigit() else None}


class VarrikTestCase(EmulatorTestCase):
    family = "varrik"

    def client(self, emulator, channel="varrik"):
        return super().client(emulator, channel)


class ProbeTest(VarrikTestCase):
    def test_reply_forms(self):
        cases = (
            ("with mac", {}, {"camera_id": "VR000000123", "mac": "a0:b1:c2:d3:e4:f5", "handle": 0xA0B1C2D3E4F5}),
            ("without mac", {"reply_form": "without_mac"}, {"camera_id": "VR000000123", "handle": 123}),
        )
        for name, varrik, expected in cases:
            with self.subTest(name):
                emulator = self.start_emulator({"identity": {"camera_id": "VR000000123", "mac": "a0:b1:c2:d3:e4:f5"},
                                                "varrik": varrik})
                client = self.client(emulator)
                client.send(b"VRGET")
                record = read_reply(client.receive()[0])
                expected = dict(expected, ip=emulator.camera.identity.ip)
                self.assertEqual(expected, record)

    def test_raw_reply_text_for_drop_tests(self):
        emulator = self.start_emulator({"varrik": {"reply_text": "XX0000001231921"}})
        client = self.client(emulator)
        client.send(b"VRGET")
        data = client.receive()[0]
        self.assertEqual(b"XX0000001231921", data)
        self.assertIsNone(read_reply(data))

    def test_other_datagrams_are_ignored_and_faults_apply(self):
        emulator = self.start_emulator({"faults": [{"command": "VRGET", "action": "drop", "times": 1}]})
        client = self.client(emulator)
        client.send(b"HELLO")
        client.send(b"VRGET")
        self.assertIsNone(client.receive(0.3)[0])
        client.send(b"VRGET")
        self.assertIsNotNone(read_reply(client.receive()[0]))


class SetAddressTest(VarrikTestCase):
    def test_accepted_change_moves_the_camera(self):
        emulator = self.start_emulator({"identity": {"camera_id": "VR123456789012"}})
        client = self.client(emulator)
        new_ip = free_loopback_address(ports=())
        request = build_set_request("VR123456789012", new_ip)
        self.assertEqual(b"VRSETVR123456789" + new_ip.encode(), request)
        client.send(request)
        self.assertEqual(b"0", client.receive()[0])
        moved = emulator.events.wait_for("address_changed", 2.0)
        self.assertTrue(moved["bound"])
        mover = GvcpClient(new_ip, client.target[1])
        self.addCleanup(mover.close)
        mover.send(b"VRGET")
        self.assertEqual(new_ip, read_reply(mover.receive()[0])["ip"])

    def test_refusals_and_other_cameras(self):
        cases = (
            ("other camera", {}, build_set_request("VR999999999", "127.0.0.9"), None),
            ("bad address", {}, None, b"invalid ip 127.0.0.256"),
            ("camera refuses", {"vrset_reply": "busy"}, None, b"busy"),
            # Off loopback outside a test namespace it could not listen there.
            ("address it cannot take", {}, None, b"address not allowed here"),
        )
        targets = {"bad address": "127.0.0.256", "address it cannot take": "192.0.2.9"}
        for name, varrik, request, expected in cases:
            with self.subTest(name):
                emulator = self.start_emulator({"varrik": varrik})
                client = self.client(emulator)
                camera_id = emulator.camera.identity.camera_id
                client.send(request or build_set_request(camera_id, targets.get(name, "127.0.0.9")))
                self.assertEqual(expected, client.receive(0.4)[0])
                self.assertEqual([], emulator.events.events("address_changed"))

    def test_address_check(self):
        for text, valid in (("192.168.1.80", True), ("192.168.1.256", False), ("192.168.1", False),
                            ("a.b.c.d", False), ("1.2.3.4.5", False)):
            self.assertEqual(valid, valid_ipv4(text), text)


if __name__ == "__main__":
    unittest.main()
