"""Register and memory model: what the SDK reads at open is there, in the layout it expects."""

import json
import struct
import unittest

import emu_testlib  # noqa: F401  (puts this folder on the path)
import gvcp_packets as gp
from device_model import DeviceModel, float_bits
from feature_registers import FEATURE_REGISTERS
from identity import default_identity

# Registers the SDK reads while it opens a camera, besides the feature registers.
OPEN_REGISTERS = (0x0934, 0x0A04, 0x0904, 0x092C, 0x0930, 0x0008, 0x000C, 0x10007000, 0x40002508,
                  0x10000064, 0x10000120, 0x0A00, 0x10007084, 0x0938, 0x10002034, 0x10002038, 0x0670)
# (address, bytes) of the memory reads of an open.
OPEN_READS = ((0x88, 32), (0x10008000, 32), (0xD8, 16), (0xA8, 48), (0x10008068, 144), (0x10008020, 144),
              (0x100080C8, 96), (0x1000B178, 2), (0x10008D28, 3072), (0x1002B1B8, 3072), (0x10008128, 3072))
JSON_TEXTS = (0x10008D28, 0x1002B1B8, 0x10008128, 0x1002E1F0, 0x1002EDF0, 0x10009928)


def model(ip="127.0.0.9", **identity):
    return DeviceModel(default_identity(ip, **identity), genicam_xml=b"<xml/>")


def text_at(m, address):
    block = m.block_at(address)
    status, data = m.read_memory(address, block.end - address)
    assert status == gp.STATUS_SUCCESS
    assert b"\0" in data, "text without terminator at 0x%08X" % address
    return data.split(b"\0", 1)[0].decode("utf-8")


class FeatureTableTest(unittest.TestCase):
    def test_table_shape(self):
        self.assertEqual(146, len(FEATURE_REGISTERS))
        self.assertEqual(146, len({row[0] for row in FEATURE_REGISTERS}))
        self.assertEqual(144, len({row[2] for row in FEATURE_REGISTERS}))

    def test_golden_entries(self):
        table = {feature_id: address for feature_id, _, address in FEATURE_REGISTERS}
        for feature_id, address in ((1019, 0x00000670), (3016, 0x1000003C), (1077, 0x1000003C),
                                    (3106, 0x10002094), (1737, 0x10002094), (108, 0x100020C4),
                                    (1728, 0x1000222C), (1735, 0x100000C8), (1704, 0x100020EC)):
            self.assertEqual(address, table[feature_id], feature_id)
        for absent in (1004, 1067, 1068, 3023, 3122):
            self.assertNotIn(absent, table)


class OpenReadsTest(unittest.TestCase):
    def test_every_register_read_at_open_answers(self):
        m = model()
        addresses = set(OPEN_REGISTERS) | {address for _, _, address in FEATURE_REGISTERS}
        for address in sorted(addresses):
            status, _ = m.read_register(address)
            self.assertEqual(gp.STATUS_SUCCESS, status, "0x%08X" % address)

    def test_every_memory_read_at_open_answers_in_full(self):
        m = model()
        for address, count in OPEN_READS:
            status, data = m.read_memory(address, count)
            self.assertEqual((gp.STATUS_SUCCESS, count), (status, len(data)), "0x%08X" % address)

    def test_identity_registers_and_texts(self):
        m = model(mac="00:1a:2b:3c:4d:5e", serial="sn1234", camera_id="abcdefgh12345678", model_code=30)
        self.assertEqual((0, 0x001A), m.read_register(0x0008))
        self.assertEqual((0, 0x2B3C4D5E), m.read_register(0x000C))
        self.assertEqual((0, 30), m.read_register(0x10007000))
        self.assertEqual("sn1234", text_at(m, 0xD8))
        self.assertEqual("abcdefgh12345678", text_at(m, 0xA8))
        self.assertEqual("1.4.0.0_240315", text_at(m, 0x88))

    def test_json_texts_parse_and_fit(self):
        m = model()
        for address in JSON_TEXTS:
            text = text_at(m, address)
            self.assertLess(len(text.encode("utf-8")), 3072)
            json.loads(text)
        self.assertIn("capability_list", json.loads(text_at(m, 0x10008D28)))
        self.assertIn("filter_func", json.loads(text_at(m, 0x10008128)))

    def test_calibration_blocks_are_little_endian_doubles(self):
        m = model()
        _, tof = m.read_memory(0x10008068, 144)
        _, extrinsics = m.read_memory(0x100080C8, 96)
        fx, fy, cx, cy = struct.unpack_from("<4d", tof)
        self.assertEqual((520.0, 521.0, 320.5, 240.5), (fx, fy, cx, cy))
        self.assertEqual((1.0, 0.0, 0.0), struct.unpack_from("<3d", extrinsics))

    def test_overlapping_blocks_are_served_from_their_own_start(self):
        # The colour intrinsics read of 144 bytes reaches past the start of the depth intrinsics,
        # and the text reads of 3072 bytes past their neighbours: each start has its own contents.
        m = model()
        _, rgb = m.read_memory(0x10008020, 144)
        self.assertEqual(1050.0, struct.unpack_from("<d", rgb, 0)[0])
        self.assertEqual(0.0, struct.unpack_from("<d", rgb, 72)[0])
        self.assertTrue(text_at(m, 0x1002B178).startswith("os-"))
        self.assertTrue(text_at(m, 0x1002B1B8).startswith('{"capability_list"'))

    def test_temperatures_are_floats_or_fixed_point_for_4002(self):
        self.assertEqual((0, float_bits(42.5)), model().read_register(0x10002038))
        self.assertEqual((0, 42 * 128 + 64), model(model_code=30).read_register(0x10002038))


class AccessRulesTest(unittest.TestCase):
    def test_status_codes(self):
        m = model()
        cases = (
            ("unaligned read", lambda: m.read_register(0x10002006)[0], gp.STATUS_BAD_ALIGNMENT),
            ("unknown register", lambda: m.read_register(0x10006000)[0], gp.STATUS_INVALID_ADDRESS),
            ("read-only register", lambda: m.write_register(0x10007000, 5), gp.STATUS_WRITE_PROTECT),
            ("read-only text", lambda: m.write_memory(0x88, b"x")[0], gp.STATUS_WRITE_PROTECT),
            ("past a block end", lambda: m.read_memory(0x1007C000, 129)[0], gp.STATUS_INVALID_ADDRESS),
            ("unmapped memory", lambda: m.read_memory(0x20000000, 4)[0], gp.STATUS_INVALID_ADDRESS),
            ("plain write", lambda: m.write_register(0x1000209C, 1234), gp.STATUS_SUCCESS),
        )
        for name, call, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, call())

    def test_memory_access_to_registers_goes_word_by_word(self):
        m = model()
        self.assertEqual((0, 8), m.write_memory(0x10002004, struct.pack(">II", 320, 240)))
        status, data = m.read_memory(0x10002004, 8)
        self.assertEqual((0, (320, 240)), (status, struct.unpack(">II", data)))

    def test_clamp_and_shared_register(self):
        m = model()
        register = m.registers[0x1000209C]
        register.clamp = (0, 4095)
        m.write_register(0x1000209C, 5000)
        self.assertEqual(4095, register.value)
        m.write_register(0x1000209C, -3)
        self.assertEqual(0, register.value)

    def test_default_identities_differ_by_address(self):
        first, second = default_identity("127.0.0.2"), default_identity("127.0.1.2")
        for field in ("mac", "serial", "camera_id"):
            self.assertNotEqual(getattr(first, field), getattr(second, field))
        self.assertEqual(16, len(first.camera_id))
        self.assertLessEqual(len(first.serial), 16)
        self.assertEqual(11, len(default_identity("127.0.0.2", "varrik").camera_id))


if __name__ == "__main__":
    unittest.main()
