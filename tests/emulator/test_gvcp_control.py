"""GVCP control channel: acknowledges, status codes, privilege, heartbeat expiry and fault rules."""

import json
import struct
import time
import unittest

import gvcp_packets as gp
from emu_testlib import EmulatorTestCase, GvcpClient
from feature_registers import FEATURE_REGISTERS

CCP = 0x0A00
ALT_CCP = 0x10007084
PRIVILEGE_REG = 0x10007048
HEARTBEAT = 0x0938
EXPOSURE = 0x1000209C          # feature 1001


RGB_FPS_REGISTER = next(address for feature_id, _, address in FEATURE_REGISTERS if feature_id == 1511)


class RequestsTest(EmulatorTestCase):
    def setUp(self):
        self.emulator = self.start_emulator()
        self.camera = self.client(self.emulator)

    def test_status_codes_and_request_id_echo(self):
        cases = (
            ("read", gp.READREG_CMD, struct.pack(">I", HEARTBEAT), 0, gp.READREG_ACK),
            ("read three", gp.READREG_CMD, struct.pack(">III", HEARTBEAT, 0x0904, 0x10007000), 0, gp.READREG_ACK),
            ("unknown register", gp.READREG_CMD, struct.pack(">I", 0x10006000), gp.STATUS_INVALID_ADDRESS,
             gp.READREG_ACK),
            ("unaligned", gp.READREG_CMD, struct.pack(">I", 0x0939), gp.STATUS_BAD_ALIGNMENT, gp.READREG_ACK),
            ("read-only", gp.WRITEREG_CMD, struct.pack(">II", 0x10007000, 1), gp.STATUS_WRITE_PROTECT,
             gp.WRITEREG_ACK),
            ("memory past block end", gp.READMEM_CMD, struct.pack(">IHH", 0x1007C000, 0, 132),
             gp.STATUS_INVALID_ADDRESS, gp.READMEM_ACK),
            ("memory count 0", gp.READMEM_CMD, struct.pack(">IHH", 0x88, 0, 0), gp.STATUS_INVALID_PARAMETER,
             gp.READMEM_ACK),
            ("unknown command", 0x0100, b"", gp.STATUS_NOT_IMPLEMENTED, 0x0101),
        )
        for name, code, payload, status, ack_code in cases:
            with self.subTest(name):
                req_id, data = self.camera.exchange(code, payload)
                ack = gp.parse_ack(data)
                self.assertEqual((status, ack_code, req_id), (ack.status, ack.code, ack.ack_id))
                self.assertEqual(ack.length, len(ack.payload))

    def test_short_payload_is_an_invalid_header(self):
        req_id = self.camera.new_id()
        self.camera.send(gp.build_command(gp.READREG_CMD, req_id, b"\0\0", length=4))
        ack = gp.parse_ack(self.camera.receive()[0])
        self.assertEqual((gp.STATUS_INVALID_HEADER, req_id), (ack.status, ack.ack_id))

    def test_oversize_read_and_request_id_zero_are_refused(self):
        # 135 values fill the largest control datagram; 136, or a 65,000-byte answer, never go out.
        ack = self.camera.command(gp.READREG_CMD, struct.pack(">I", HEARTBEAT) * 135)
        self.assertEqual((gp.STATUS_SUCCESS, 540), (ack.status, len(ack.payload)))
        for count in (136, 16250):
            with self.subTest(count=count):
                ack = self.camera.command(gp.READREG_CMD, struct.pack(">I", HEARTBEAT) * count)
                self.assertEqual((gp.STATUS_INVALID_PARAMETER, b""), (ack.status, ack.payload))
        self.camera.send(gp.build_command(gp.READREG_CMD, 0, struct.pack(">I", HEARTBEAT)))
        ack = gp.parse_ack(self.camera.receive()[0])
        self.assertEqual((gp.STATUS_INVALID_HEADER, 0, b""), (ack.status, ack.ack_id, ack.payload))

    def test_register_values_and_multi_read(self):
        ack = self.camera.command(gp.READREG_CMD, struct.pack(">III", HEARTBEAT, 0x10002004, 0x10002008))
        self.assertEqual((3000, 640, 480), struct.unpack(">III", ack.payload))
        self.assertEqual(0, self.camera.write_register(EXPOSURE, 777))
        self.assertEqual((0, 777), self.camera.read_register(EXPOSURE))
        written = self.emulator.events.wait_for("register_written", 1.0)
        self.assertEqual(("QZ_INT_FIRST_EXPOSURE", 777), (written["name"], written["value"]))

    def test_register_list_and_sensor_window(self):
        # A 544-byte register list: k pairs, then zeros up to room for 67 pairs.
        pairs = struct.pack(">IIIIII", 0x10000048, 2, 0x1000004C, 0x1234, 0x10000050, 0xBEEF)
        request = gp.build_command(gp.WRITEREG_CMD, 40, pairs, length=len(pairs)) + bytes(544 - 8 - len(pairs))
        self.camera.send(request)
        ack = gp.parse_ack(self.camera.receive()[0])
        self.assertEqual((0, 40, 3), (ack.status, ack.ack_id, struct.unpack(">HH", ack.payload)[1]))
        self.assertEqual(0, self.camera.write_register(0x1000004C, 0x9999))
        self.assertEqual((0, 0), self.camera.read_register(0x10000050))
        self.assertEqual(0, self.camera.write_register(0x1000004C, 0x1234))
        self.assertEqual((0, 0xBEEF), self.camera.read_register(0x10000050))
        empty = gp.parse_ack(self.camera.exchange(gp.WRITEREG_CMD, b"")[1])
        self.assertEqual((0, 0), (empty.status, struct.unpack(">HH", empty.payload)[1]))

    def test_memory_texts_in_one_datagram(self):
        _, data = self.camera.exchange(gp.READMEM_CMD, struct.pack(">IHH", 0x10008D28, 0, 3072))
        self.assertEqual(3084, len(data))
        ack = gp.parse_ack(data)
        self.assertEqual((0x10008D28, 3076), (struct.unpack(">I", ack.payload[:4])[0], ack.length))
        self.assertEqual((0, b"\x01\x01"), self.camera.read_memory(0x1000B178, 2))
        self.assertEqual((0, 19), self.camera.write_memory(0x1000B158, b"2026-12-15 10:11:12"))
        self.assertEqual((0, b"2026-12-15 10:11:12\0"), self.camera.read_memory(0x1000B158, 20))
        text = b'{"filter_mode":2}' + bytes(3072 - 17)
        self.assertEqual((0, 3072), self.camera.write_memory(0x10008128, text))
        self.assertEqual((0, text[:64]), self.camera.read_memory(0x10008128, 64))
        written = self.emulator.events.wait_for(lambda e: e["event"] == "memory_written" and e["length"] == 19, 1.0)
        self.assertEqual("SET_TIME_ADDR", written["name"])
        self.assertEqual(b"2026-12-15 10:11:12".hex(), written["data_hex"])

    def test_written_memory_is_logged_whole_and_the_application_texts(self):
        block = bytes(range(256)) * 5 + bytes(192)  # 1472 bytes, the most one datagram carries
        self.assertEqual((0, 1472), self.camera.write_memory(0x1002D5F0, block))
        written = self.emulator.events.wait_for(lambda e: e["event"] == "memory_written" and e["length"] == 1472, 1.0)
        self.assertEqual(block.hex(), written["data_hex"])
        status, data = self.camera.read_memory(0x10009928, 512)
        params = json.loads(data.split(b"\0")[0])
        self.assertEqual((0, 0, ["0", "1"], "map_a"),
                         (status, params["ZoneIndex"], sorted(params["Zones"]), params["map_name"]))
        status, data = self.camera.read_memory(0x1002BDF0, 64)
        self.assertEqual(b"map_a#map_b#office2", data.split(b"\0")[0])

    def test_retransmission_is_answered_without_running_it_again(self):
        req_id, first = self.camera.exchange(gp.WRITEREG_CMD, struct.pack(">II", EXPOSURE, 100))
        _, again = self.camera.exchange(gp.WRITEREG_CMD, struct.pack(">II", EXPOSURE, 200), req_id=req_id)
        self.assertEqual(first, again)
        self.assertEqual((0, 100), self.camera.read_register(EXPOSURE))
        self.assertIsNotNone(self.emulator.events.wait_for("retransmission", 1.0))


class MeasuredFloatsTest(EmulatorTestCase):
    """Float features 2004-2007 have no register of their own: they set what the SDK measures."""

    def test_rates_and_temperature(self):
        cases = (
            ("depth rate", {"2004": {"float": 12.4}}, 0x1000202C, 12),
            ("amplitude rate", {"2005": 5.6}, 0x1000202C, 6),
            ("2-D rate", {"2006": {"float": 0.2}}, RGB_FPS_REGISTER, 1),
            ("temperature", {"2007": {"float": 41.26}}, 0x10002038, struct.unpack(">I", struct.pack(">f", 41.26))[0]),
        )
        for name, features, address, value in cases:
            with self.subTest(name):
                client = self.client(self.start_emulator({"features": features}))
                self.assertEqual((0, value), client.read_register(address))
        client = self.client(self.start_emulator({"identity": {"model_code": 30}, "features": {"2007": {"float": 41.26}}}))
        self.assertEqual((0, round(41.26 * 128)), client.read_register(0x10002038), "fixed point for 4002")


class PrivilegeTest(EmulatorTestCase):
    def two_clients(self, scenario=None):
        emulator = self.start_emulator(scenario)
        return emulator, self.client(emulator), self.client(emulator)

    def test_holder_writes_others_read_only(self):
        emulator, host, other = self.two_clients()
        self.assertEqual(0, other.write_register(EXPOSURE, 5), "nobody holds control yet")
        self.assertEqual(0, host.write_register(CCP, 2))
        self.assertEqual((0, 2), other.read_register(CCP))
        self.assertEqual((0, 2), other.read_register(ALT_CCP))
        self.assertEqual((0, host.address[1]), other.read_register(0x0A04))
        self.assertEqual(gp.STATUS_ACCESS_DENIED, other.write_register(CCP, 2))
        self.assertEqual(gp.STATUS_ACCESS_DENIED, other.write_register(EXPOSURE, 6))
        self.assertEqual((gp.STATUS_ACCESS_DENIED, 0), other.write_memory(0x1000B158, b"x"))
        self.assertEqual((0, 5), other.read_register(EXPOSURE))
        self.assertEqual(0, host.write_register(EXPOSURE, 7))
        self.assertEqual(0, host.write_register(CCP, 0))
        self.assertEqual(0, other.write_register(CCP, 2))
        self.assertEqual(["privilege_taken", "privilege_released", "privilege_taken"],
                         [e["event"] for e in emulator.events.events()
                          if e["event"] in ("privilege_taken", "privilege_released")])

    def test_exclusive_access_refuses_reads(self):
        _, host, other = self.two_clients()
        self.assertEqual(0, host.write_register(CCP, 1))
        self.assertEqual((gp.STATUS_ACCESS_DENIED, None), other.read_register(HEARTBEAT))
        self.assertEqual((0, 3000), host.read_register(HEARTBEAT))

    def test_refused_control_register_leaves_the_alternative(self):
        emulator, host, _ = self.two_clients({"privilege": {"deny": ["0x0A00"]}})
        self.assertEqual(0, host.write_register(PRIVILEGE_REG, 2))
        self.assertEqual(gp.STATUS_ACCESS_DENIED, host.write_register(CCP, 2))
        self.assertEqual(0, host.write_register(ALT_CCP, 2))
        self.assertEqual((0, 2), host.read_register(CCP))
        taken = emulator.events.wait_for("privilege_taken", 1.0)
        self.assertEqual("0x10007084", taken["register"])
        self.assertEqual(0, host.write_register(ALT_CCP, 0), "release is never refused")

    def test_deny_all(self):
        _, host, _ = self.two_clients({"privilege": {"deny": "all"}})
        for register in (PRIVILEGE_REG, CCP, ALT_CCP):
            self.assertEqual(gp.STATUS_ACCESS_DENIED, host.write_register(register, 2), hex(register))
        self.assertEqual((0, 0), host.read_register(CCP))

    def test_foreign_holder_lets_go_after_its_time(self):
        emulator, host, _ = self.two_clients({"privilege": {"foreign_holder_ms": 600}})
        self.assertEqual((0, 2), host.read_register(CCP))
        self.assertEqual(gp.STATUS_ACCESS_DENIED, host.write_register(CCP, 2))
        self.assertIsNotNone(emulator.events.wait_for("privilege_expired", 3.0))
        self.assertEqual(0, host.write_register(CCP, 2))

    def test_heartbeat_keeps_control_and_silence_loses_it(self):
        emulator, host, other = self.two_clients({"registers": {"0x0938": 600}})
        self.assertEqual(0, host.write_register(CCP, 2))
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertEqual((0, 2), host.read_register(CCP))
            time.sleep(0.2)
        self.assertEqual([], emulator.events.events("privilege_expired"))
        expired = emulator.events.wait_for("privilege_expired", 3.0)
        self.assertIsNotNone(expired)
        self.assertGreaterEqual(expired["idle_ms"], 600)
        self.assertEqual(0, other.write_register(CCP, 2))

    def test_heartbeat_time_never_below_500_ms(self):
        emulator, host, _ = self.two_clients({"registers": {"0x0938": 10}})
        self.assertEqual(0, host.write_register(CCP, 2))
        started = time.monotonic()
        self.assertIsNotNone(emulator.events.wait_for("privilege_expired", 3.0))
        self.assertGreaterEqual(time.monotonic() - started, 0.45)


class FaultRulesTest(EmulatorTestCase):
    def camera(self, *rules):
        emulator = self.start_emulator({"faults": list(rules)})
        return emulator, self.client(emulator)

    def test_drop_every_nth(self):
        _, camera = self.camera({"command": "READREG", "action": "drop", "every": 3})
        answered = [camera.read_register(HEARTBEAT)[1] for _ in range(6)]
        self.assertEqual([3000, 3000, None, 3000, 3000, None], answered)

    def test_status_delay_and_header_faults(self):
        cases = (
            ("status", {"action": "status", "status": "0x8006"}, lambda ack, rid: ack.status == 0x8006),
            ("wrong id", {"action": "wrong_ack_id"}, lambda ack, rid: ack.ack_id != rid and ack.status == 0),
            ("wrong code", {"action": "wrong_ack_code"}, lambda ack, rid: ack.code == gp.WRITEREG_ACK),
            ("truncate", {"action": "truncate", "bytes": 6}, lambda ack, rid: ack is None),
        )
        for name, rule, check in cases:
            with self.subTest(name):
                _, camera = self.camera(dict(rule, command="READREG", times=1))
                rid, data = camera.exchange(gp.READREG_CMD, struct.pack(">I", HEARTBEAT))
                if name == "truncate":
                    self.assertEqual(6, len(data))
                    data = data[:4]
                self.assertTrue(check(gp.parse_ack(data), rid), name)
                self.assertEqual((0, 3000), camera.read_register(HEARTBEAT), "only the first request")

    def test_delay_and_late_answer(self):
        _, camera = self.camera({"command": "READREG", "action": "delay", "delay_ms": 400, "times": 1})
        started = time.monotonic()
        rid, data = camera.exchange(gp.READREG_CMD, struct.pack(">I", HEARTBEAT), timeout=0.2)
        self.assertIsNone(data)
        late, _ = camera.receive(2.0)
        self.assertGreaterEqual(time.monotonic() - started, 0.39)
        self.assertEqual(rid, gp.parse_ack(late).ack_id)

    def test_duplicate(self):
        _, camera = self.camera({"command": "READREG", "action": "duplicate", "times": 1})
        rid, first = camera.exchange(gp.READREG_CMD, struct.pack(">I", HEARTBEAT))
        self.assertEqual(first, camera.receive()[0])

    def test_lost_answer_then_retry_with_the_same_id(self):
        emulator, camera = self.camera({"command": "WRITEREG", "action": "drop_reply", "times": 1})
        rid, data = camera.exchange(gp.WRITEREG_CMD, struct.pack(">II", EXPOSURE, 42), timeout=0.3)
        self.assertIsNone(data)
        _, data = camera.exchange(gp.WRITEREG_CMD, struct.pack(">II", EXPOSURE, 42), req_id=rid)
        self.assertEqual((0, rid), (gp.parse_ack(data).status, gp.parse_ack(data).ack_id))
        self.assertEqual(1, len(emulator.events.events("register_written")))

    def test_silence_longer_than_the_heartbeat_time_loses_the_privilege(self):
        emulator = self.start_emulator({"registers": {"0x0938": 500},
                                        "faults": [{"command": "READREG", "address": "0x0938", "skip": 1,
                                                    "action": "silence", "duration_ms": 1500, "times": 1}]})
        camera = self.client(emulator)
        self.assertEqual(0, camera.write_register(CCP, 2))
        self.assertEqual((0, 500), camera.read_register(HEARTBEAT))
        rid, lost = camera.exchange(gp.READREG_CMD, struct.pack(">I", HEARTBEAT), timeout=0.3)
        self.assertIsNone(lost)
        self.assertIsNone(camera.exchange(gp.READREG_CMD, struct.pack(">I", CCP), timeout=0.3)[1])
        self.assertIsNotNone(emulator.events.wait_for("privilege_expired", 3.0))
        answer, deadline = (None, None), time.monotonic() + 3.0
        while answer[0] is None and time.monotonic() < deadline:
            answer = camera.read_register(CCP)
        self.assertEqual((0, 0), answer)
        self.assertEqual(0, camera.write_register(CCP, 2), "control can be taken again after the outage")


class ManyClientsTest(EmulatorTestCase):
    def test_requests_from_many_sockets_are_kept_apart(self):
        emulator = self.start_emulator()
        clients = [self.client(emulator) for _ in range(8)]
        for client in clients:
            client.send(gp.build_command(gp.READREG_CMD, 77, struct.pack(">I", HEARTBEAT)))
        for client in clients:
            ack = gp.parse_ack(client.receive()[0])
            self.assertEqual((0, 77), (ack.status, ack.ack_id))
        self.assertIsInstance(clients[0], GvcpClient)


if __name__ == "__main__":
    unittest.main()


class ImageGeometryTest(EmulatorTestCase):
    """The raw image information, the calibration text and the size registers under binning."""

    def test_raw_information_and_calibration_text_describe_the_sensor(self):
        emulator = self.start_emulator()
        camera = self.client(emulator)
        values = []
        for offset in range(0, 416, 208):
            ack = camera.command(gp.READMEM_CMD, struct.pack(">IHH", 0x1002BFF0 + offset, 0, 208))
            self.assertEqual(gp.STATUS_SUCCESS, ack.status)
            values += struct.unpack("<26d", ack.payload[4:])
        self.assertEqual((640.0, 480.0, 520.0, 521.0, 320.5, 240.5), tuple(values[:6]))
        self.assertEqual((1280.0, 960.0, 1050.0), tuple(values[11:14]))
        self.assertEqual(25.0, values[31])
        data = b""
        for offset in range(0, 3072, 512):
            ack = camera.command(gp.READMEM_CMD, struct.pack(">IHH", 0x1007D800 + offset, 0, 512))
            data += ack.payload[4:]
        intrs = json.loads(data.split(b"\0", 1)[0])["Intrs"]
        self.assertEqual([520.0, 0.0, 320.5, 0.0, 521.0, 240.5, 0.0, 0.0, 1.0], intrs["Intr_TOF"])
        self.assertEqual(12, len(intrs["Intr_imu"]))
        self.assertEqual(5, len(intrs["distCoeffs_RGB"]))

    def test_size_registers_follow_the_binning_mode(self):
        emulator = self.start_emulator()
        camera = self.client(emulator)
        cases = ((0, (640, 480, 1280, 960)), (1, (320, 240, 640, 480)), (2, (160, 120, 320, 240)))
        for mode, sizes in cases:
            with self.subTest(mode=mode):
                for binning in (0x10002030, 0x10001030):
                    self.assertEqual(gp.STATUS_SUCCESS, camera.write_register(binning, mode))
                self.assertEqual(sizes, tuple(camera.read_register(a)[1] for a in
                                              (0x10002004, 0x10002008, 0x10001004, 0x10001008)))

    def test_faults_of_the_size_registers_and_the_raw_information(self):
        scenario = {"faults": [{"action": "status", "command": "READREG", "address": 0x10002004},
                               {"action": "status", "command": "READMEM", "address": 0x1002BFF0}]}
        emulator = self.start_emulator(scenario)
        camera = self.client(emulator)
        ack = camera.command(gp.READREG_CMD, struct.pack(">I", 0x10002004))
        self.assertNotEqual(gp.STATUS_SUCCESS, ack.status)
        ack = camera.command(gp.READMEM_CMD, struct.pack(">IHH", 0x1002BFF0, 0, 208))
        self.assertNotEqual(gp.STATUS_SUCCESS, ack.status)
