"""Discovery and force-IP of the main family, read back the way the SDK reads them."""

import socket
import struct
import unittest

import gvcp_packets as gp
from emu_testlib import EmulatorTestCase, GvcpClient, free_loopback_address
from gvcp_discovery import (REGISTER_IMAGE_ACK, build_forceip, build_register_image, exchange_halves,
                            parse_forceip)
from identity import default_identity


def text(data, offset, width):
    return data[offset:offset + width].split(b"\0", 1)[0].decode()


def dotted(data, offset):
    return "%d.%d.%d.%d" % tuple(data[offset:offset + 4])


def read_discovery_ack(data):
    """The fields the SDK takes from a DISCOVERY acknowledge, at the SDK's offsets."""
    return {
        "status": struct.unpack_from(">H", data, 0)[0],
        "ack": struct.unpack_from(">H", data, 2)[0],
        "mac_high": struct.unpack_from(">H", data, 18)[0],
        "mac_low": struct.unpack_from(">I", data, 20)[0],
        "model_code": struct.unpack_from(">I", data, 32)[0],
        "rgb_enc_type": struct.unpack_from(">I", data, 36)[0],
        "ip": dotted(data, 44),
        "netmask": dotted(data, 60),
        "gateway": dotted(data, 76),
        "firmware": text(data, 144, 32),
        "camera_id": text(data, 176, 48),
        "serial": text(data, 224, 16),
    }


def read_register_image(datagram):
    """The fields the SDK takes from a register-image reply."""
    assert datagram[:8] == b"\xff" * 8
    image = bytearray(datagram[8:])
    image[:256] = exchange_halves(bytes(image[:256]))
    camera_id = image[254:262].hex()
    fields = {
        "mac": ":".join("%02x" % b for b in image[0:6]),
        "ip": ".".join(str(b) for b in image[6:10]),
        "port": struct.unpack_from(">H", image, 14)[0],
        "serial": text(image, 32, 16),
        "floats": struct.unpack_from("<42f", image, 48),
        "camera_id": camera_id,
        "device_type": {"3": 1002, "2": 1001, "a": 4001}.get(camera_id[4], 0),
        "handle": int(camera_id[12:16], 16),
        "check_text": "".join("%x" % (b >> 4) for b in image[:500]),
    }
    if bytes(image[512:516]) == b"dycb":
        count_a, count_b = struct.unpack_from(">bb", image, 516)
        fields["ext_values"] = struct.unpack_from(">%dh" % (3 * count_a), image, 518)
        fields["ext_bytes"] = list(image[518 + 6 * count_a:518 + 6 * count_a + 3 * count_b])
    return fields


class DiscoveryAckTest(EmulatorTestCase):
    def test_ack_fields_at_sdk_offsets(self):
        emulator = self.start_emulator({"identity": {"mac": "00:1a:2b:3c:4d:5e", "serial": "ab12cd",
                                                     "camera_id": "q5abcdef12345678", "model_code": 4,
                                                     "rgb_encode_type": 3, "firmware": "2.0.1.7_231225"}})
        client = self.client(emulator)
        for flags in (gp.FLAG_ACK_REQUIRED, gp.FLAG_ACK_REQUIRED | gp.FLAG_BROADCAST_ACK):
            req_id, data = client.exchange(gp.DISCOVERY_CMD, flags=flags)
            self.assertEqual(256, len(data))
            self.assertEqual(req_id, struct.unpack_from(">H", data, 6)[0])
            self.assertEqual(248, struct.unpack_from(">H", data, 4)[0])
            fields = read_discovery_ack(data)
            self.assertEqual({
                "status": 0, "ack": 0x0003, "mac_high": 0x001A, "mac_low": 0x2B3C4D5E, "model_code": 4,
                "rgb_enc_type": 3, "ip": emulator.camera.identity.ip, "netmask": "255.0.0.0",
                "gateway": emulator.camera.identity.gateway, "firmware": "2.0.1.7_231225",
                "camera_id": "q5abcdef12345678", "serial": "ab12cd"}, fields)

    def test_replies_the_sdk_must_drop(self):
        cases = (
            ("short", {"length": 255}, 255, 0),
            ("long", {"length": 257}, 257, 0),
            ("error status", {"status": "0x8001"}, 256, 0x8001),
        )
        for name, discovery, length, status in cases:
            with self.subTest(name):
                client = self.client(self.start_emulator({"discovery": discovery}))
                _, data = client.exchange(gp.DISCOVERY_CMD)
                self.assertEqual((length, status), (len(data), struct.unpack_from(">H", data, 0)[0]))

    def test_twin_answers_from_the_same_address(self):
        emulator = self.start_emulator({"identity": {"mac": "00:1a:2b:3c:4d:5e", "camera_id": "CAM01"},
                                        "discovery": {"twin": {"camera_id": "CAM02"}}})
        client = self.client(emulator)
        req_id, first = client.exchange(gp.DISCOVERY_CMD)
        second, _ = client.receive()
        self.assertIsNotNone(second)
        fields = [read_discovery_ack(data) for data in (first, second)]
        self.assertEqual(["CAM01", "CAM02"], [f["camera_id"] for f in fields])
        self.assertEqual([emulator.camera.identity.ip] * 2, [f["ip"] for f in fields])
        self.assertEqual([0x2B3C4D5E, 0x2B3C4D5F], [f["mac_low"] for f in fields], "two devices, two handles")
        self.assertEqual(req_id, struct.unpack_from(">H", second, 6)[0])
        # Control requests reach the camera itself: one answer only.
        client.exchange(gp.READREG_CMD, struct.pack(">I", 0x0938))
        self.assertIsNone(client.receive(0.3)[0])

    def test_no_answer_without_ack_flag_or_with_wrong_key(self):
        client = self.client(self.start_emulator())
        self.assertIsNone(client.exchange(gp.DISCOVERY_CMD, flags=0, timeout=0.3)[1])
        client.send(b"\x41\x01\x00\x02\x00\x00\x00\x01")
        self.assertIsNone(client.receive(0.3)[0])


class RegisterImageTest(EmulatorTestCase):
    def test_register_image_reply_and_its_acknowledgement(self):
        ext = {"values": [1, -2, 300, 4, 5, 6], "bytes": [7, 8, 9], "tail": "aa" * 24}
        emulator = self.start_emulator({"discovery": {"form": "register-image", "register_image": {"ext": ext}},
                                        "identity": {"serial": "LEGACY01"}})
        client = self.client(emulator)
        _, data = client.exchange(gp.DISCOVERY_CMD)
        fields = read_register_image(data)
        identity = emulator.camera.identity
        self.assertEqual((identity.mac, identity.ip, client.target[1], "LEGACY01"),
                         (fields["mac"], fields["ip"], fields["port"], fields["serial"]))
        self.assertEqual(1001, fields["device_type"], "a type the SDK's open accepts")
        self.assertEqual(int(identity.ip.split(".")[2]) * 256 + int(identity.ip.split(".")[3]), fields["handle"])
        self.assertAlmostEqual(520.0, fields["floats"][0])
        self.assertAlmostEqual(1050.0, fields["floats"][18])
        self.assertEqual((1, -2, 300, 4, 5, 6), fields["ext_values"])
        self.assertEqual([7, 8, 9], fields["ext_bytes"])
        self.assertNotEqual("35013501000a3501", fields["camera_id"])
        self.assertNotIn("00300030", fields["check_text"])
        ack_port = emulator.ready_info()["ports"].get("image_ack")
        if ack_port is not None:
            client.send(REGISTER_IMAGE_ACK, (identity.ip, ack_port))
            self.assertIsNotNone(emulator.events.wait_for("register_image_acked", 2.0))

    def test_halves_travel_exchanged(self):
        image = build_register_image(default_identity("127.0.0.2"), 3956, "515a300101020002", [0.0] * 42)
        wire = exchange_halves(image)
        self.assertEqual(image[2:4] + image[0:2], wire[0:4])
        self.assertEqual(image[256:], wire[256:])
        self.assertEqual(image, exchange_halves(wire))


class ForceIpTest(EmulatorTestCase):
    def test_forceip_layout(self):
        datagram = build_forceip(0x001A, 0x2B3C4D5E, "192.168.3.77", "255.255.0.0", "192.168.3.1", req_id=9)
        self.assertEqual(64, len(datagram))
        self.assertEqual(bytes.fromhex("4201000400380009"), datagram[:8])
        self.assertEqual(bytes.fromhex("001a2b3c4d5e"), datagram[10:16])
        self.assertEqual((bytes([192, 168, 3, 77]), bytes([255, 255, 0, 0]), bytes([192, 168, 3, 1])),
                         (datagram[28:32], datagram[44:48], datagram[60:64]))
        self.assertEqual("192.168.3.77", parse_forceip(datagram[8:]).ip)

    def test_forceip_moves_the_camera_to_another_loopback_address(self):
        emulator = self.start_emulator()
        client = self.client(emulator)
        identity = emulator.camera.identity
        old_ip, new_ip = identity.ip, free_loopback_address(ports=())
        other_mac = build_forceip(identity.mac_high ^ 1, identity.mac_low, new_ip, "255.0.0.0", "127.0.0.1", 5)
        client.send(other_mac)
        self.assertIsNone(client.receive(0.3)[0])
        client.send(build_forceip(identity.mac_high, identity.mac_low, new_ip, "255.255.0.0", "127.9.0.1", 6))
        ack = gp.parse_ack(client.receive()[0])
        self.assertEqual((0, gp.FORCEIP_ACK, 6), (ack.status, ack.code, ack.ack_id))
        moved = emulator.events.wait_for("address_changed", 2.0)
        self.assertEqual((new_ip, True), (moved["ip"], moved["bound"]))
        mover = GvcpClient(new_ip, client.target[1])
        self.addCleanup(mover.close)
        fields = read_discovery_ack(mover.exchange(gp.DISCOVERY_CMD)[1])
        self.assertEqual((new_ip, "255.255.0.0", "127.9.0.1"), (fields["ip"], fields["netmask"], fields["gateway"]))
        self.assertEqual((0, struct.unpack(">I", socket.inet_aton(new_ip))[0]), mover.read_register(0x0024))
        self.assertIsNone(client.exchange(gp.DISCOVERY_CMD, timeout=0.3)[1], "old address still answers")
        self.assertNotEqual(old_ip, new_ip)

    def test_forceip_to_an_address_it_cannot_listen_on_is_refused(self):
        # Off loopback outside a test namespace: the camera stays where it listens and says so.
        emulator = self.start_emulator()
        client = self.client(emulator)
        identity = emulator.camera.identity
        old_ip = identity.ip
        client.send(build_forceip(identity.mac_high, identity.mac_low, "192.0.2.50", "255.255.255.0", "192.0.2.1", 7))
        ack = gp.parse_ack(client.receive()[0])
        self.assertEqual((gp.STATUS_ERROR, gp.FORCEIP_ACK, 7), (ack.status, ack.code, ack.ack_id))
        self.assertEqual("192.0.2.50", emulator.events.wait_for("forceip_refused", 2.0)["ip"])
        fields = read_discovery_ack(client.exchange(gp.DISCOVERY_CMD)[1])
        self.assertEqual((old_ip, old_ip), (fields["ip"], emulator.ready_info()["ip"]))
        self.assertEqual([], emulator.events.events("address_changed"))


if __name__ == "__main__":
    unittest.main()
