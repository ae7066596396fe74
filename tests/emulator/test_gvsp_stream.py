"""The emulator's GVSP streams: started by START_STREAM_REG, sent to the programmed channel, frames
laid out as leader, payloads and trailer with the pixel pattern, the scenario's stream faults, and
tshark's GVSP dissector reading the packets without a malformed mark.
"""

import os
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from emu_testlib import EmulatorTestCase, require_program
from gvsp_stream import MONO12, MONO12P, GvspStreamer, Pattern, StreamScenarioError, StreamSettings
from test_tshark import ipv4_udp, write_pcap

START = 0x10000000
DEPTH_ENABLE, AMP_ENABLE, RGB_ENABLE = 0x10000024, 0x10000020, 0x10000028
FPS_3D = 0x1000202C


def parse(datagram):
    status, flags, fmt = struct.unpack_from(">HHB", datagram)
    block, packet = struct.unpack_from(">QI", datagram, 8)
    return status, fmt & 0x0F, bool(fmt & 0x80), block, packet, datagram[20:]


class StreamTestCase(EmulatorTestCase):
    def start_stream(self, scenario=None, channel=1, registers=None, size=9000):
        emulator = self.start_emulator(scenario)
        client = self.client(emulator)
        self.host = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.host.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.host.bind(("127.0.0.1", 0))
        self.addCleanup(self.host.close)
        port = self.host.getsockname()[1]
        base = 0x0D00 + 0x40 * channel
        for address, value in dict(registers or {}).items():
            client.write_register(address, value)
        client.write_register(base + 0x18, 0x7F000001)
        client.write_register(base, port)
        client.write_register(base + 0x04, size)
        self.answer = client.read_register(base + 0x04)[1]
        client.write_register(START, 1)
        self.addCleanup(client.write_register, START, 0)
        self.client_ = client
        return emulator, port

    def frames(self, count, timeout=5.0):
        """The next count whole blocks (from a leader on): lists of (status, format, ..., body)."""
        blocks, current = [], None
        deadline = time.monotonic() + timeout
        self.host.settimeout(0.5)
        raw = []
        while len(blocks) < count and time.monotonic() < deadline:
            try:
                data, sender = self.host.recvfrom(65536)
            except socket.timeout:
                continue
            raw.append((data, sender))
            if len(data) < 20:
                continue
            packet = parse(data)
            if packet[1] == 1 and packet[0] != 0x0100:
                current = [packet]
            elif current is not None:
                current.append(packet)
                if packet[1] == 2:
                    blocks.append(current)
                    current = None
        self.raw = raw
        return blocks


class GvspStreamTest(StreamTestCase):
    def test_depth_frame_layout_and_pattern(self):
        _, port = self.start_stream(registers={DEPTH_ENABLE: 1, FPS_3D: 30})
        self.assertEqual(1500, self.answer)
        block = self.frames(1)[0]
        status, fmt, extended, _, packet, body = block[0]
        self.assertEqual((0, 1, True, 0), (status, fmt, extended, packet))
        image_type, payload_type, _, _, pixel, width, height, frameid, interference = struct.unpack_from(
            ">HHIIIIIII", body)
        self.assertEqual((1, 1, MONO12, 640, 480, 0), (image_type, payload_type, pixel, width, height, interference))
        self.assertEqual(36, len(body))
        payloads = block[1:-1]
        self.assertEqual(424, len(payloads))
        self.assertEqual(list(range(1, 425)), [p[4] for p in payloads])
        self.assertTrue(all(len(p[5]) == 1452 for p in payloads[:-1]))
        self.assertEqual(Pattern().frame(MONO12, 640, 480, frameid), b"".join(p[5] for p in payloads))
        self.assertEqual((2, 425, 1), (block[-1][1], block[-1][4], struct.unpack_from(">H", block[-1][5], 2)[0]))

    def test_quick_start_profile_streams_mono12_depth_and_amplitude_at_30_fps(self):
        self.start_stream({"profile": "quick_start"})
        self.assertEqual([30, 1, 1, 0], [self.client_.read_register(r)[1]
                                         for r in (FPS_3D, DEPTH_ENABLE, AMP_ENABLE, RGB_ENABLE)])
        blocks = self.frames(3)  # channel 1 carries the depth stream
        leaders = [struct.unpack_from(">HHIIIIIII", b[0][5]) for b in blocks]
        self.assertEqual({(1, MONO12, 640, 480)}, {(leader[0],) + leader[4:7] for leader in leaders})

    def test_faults_change_the_chosen_packets(self):
        faults = [{"action": "lose", "stream": "depth", "packets": [10, 20, 30]},
                  {"action": "repeat", "packets": [3]},
                  {"action": "reorder", "packets": [5]},
                  {"action": "resend", "packets": [7]},
                  {"action": "interference"},
                  {"action": "zero_size"},
                  {"action": "wrong_trailer"},
                  {"action": "short", "bytes": 7}]
        self.start_stream({"stream": {"faults": faults}}, registers={DEPTH_ENABLE: 1, FPS_3D: 30})
        block = self.frames(1)[0]
        ids = [p[4] for p in block if len(p[5]) > 0 or p[1] != 0]
        self.assertNotIn(10, ids)
        self.assertNotIn(30, ids)
        self.assertEqual(2, ids.count(3) - (1 if 3 in [p[4] for p in block if p[0] == 0x0100] else 0))
        order = [p[4] for p in block if p[1] == 3 and p[0] == 0]
        self.assertLess(order.index(6), order.index(5))
        self.assertIn((0x0100, 7), [(p[0], p[4]) for p in block])
        self.assertEqual(1, struct.unpack_from(">I", block[0][5], 28)[0])
        self.assertEqual((0, 0), struct.unpack_from(">II", block[0][5], 16))
        self.assertIn(424, ids)  # the payloads still carry the whole frame
        self.assertNotEqual(1, struct.unpack_from(">H", block[-1][5], 2)[0])
        self.assertIn(7, [len(d) for d, _ in self.raw])

    def test_random_reorder_keeps_every_datagram_and_repeats_with_its_seed(self):
        def orders(seed, frames=20):
            settings = StreamSettings({"faults": [{"action": "reorder", "stream": "depth", "rate": 0.05, "seed": seed}]})
            packets = [(n, b"%d" % n) for n in range(214)]
            return [[n for n, _ in GvspStreamer._apply(list(packets), settings.faults_for("depth", f), 1500)]
                    for f in range(1, frames + 1)]
        first = orders(29)
        self.assertTrue(all(sorted(ids) == list(range(214)) for ids in first))
        moved = sum(a != b for ids in first for a, b in zip(ids, range(214)))
        self.assertTrue(2 * 214 * 20 * 0.03 < moved < 2 * 214 * 20 * 0.07, moved)
        self.assertEqual(first, orders(29))
        self.assertNotEqual(first, orders(30))
        with self.assertRaises(StreamScenarioError):
            StreamSettings({"faults": [{"action": "lose", "rate": 0.5}]})

    def test_encoded_and_algorithm_leaders_and_header_faults(self):
        faults = [{"action": "leader_status", "stream": "algorithm", "status": "0x8006"},
                  {"action": "oversize", "stream": "rgb"}]
        # Mode 4 lies beyond the range the default parameter text gives the algorithm mode.
        self.start_stream({"registers": {"0x0904": 1, "0x1000005C": {"max": 4}}, "stream": {"faults": faults}},
                          channel=0,
                          registers={DEPTH_ENABLE: 0, AMP_ENABLE: 0, RGB_ENABLE: 1, 0x10000058: 1,
                                     0x1000005C: 4, FPS_3D: 30, 0x1000102C: 30})
        blocks = {struct.unpack_from(">H", b[0][5], 2)[0]: b for b in self.frames(4)}
        encoded, algorithm = blocks[0x0008], blocks[0x8005]
        self.assertEqual(40, len(encoded[0][5]))
        size = struct.unpack_from(">Q", encoded[0][5], 4)[0]
        payloads = [p for p in encoded if p[1] == 3]
        seconds, nanoseconds = struct.unpack_from(">II", payloads[0][5])
        self.assertLess(abs(seconds + nanoseconds / 1e9 - time.time()), 5)
        self.assertEqual(size, sum(len(p[5]) - 8 for p in payloads))
        self.assertEqual(0x8006, algorithm[0][0])
        self.assertEqual(1024, struct.unpack_from(">I", algorithm[0][5], 12)[0])
        self.assertIn(1500 - 28 + 1, [len(d) for d, _ in self.raw])

    def test_avoidance_result_of_mode_4(self):
        self.start_stream({"registers": {"0x0904": 1, "0x1000005C": {"max": 4}},
                           "stream": {"avoidance": {"points": 2, "boxes": 3}}},
                          channel=0, registers={DEPTH_ENABLE: 0, AMP_ENABLE: 0, 0x1000005C: 4, FPS_3D: 30})
        block = next(b for b in self.frames(3) if struct.unpack_from(">H", b[0][5], 2)[0] == 0x8005)
        data = b"".join(p[5] for p in block if p[1] == 3)
        self.assertEqual(28 + 2 * 16 + 3 * 1688 + 4096, len(data))
        self.assertEqual(len(data), struct.unpack_from(">I", block[0][5], 12)[0])
        self.assertEqual((0, 2, 3), (struct.unpack_from("<I", data)[0], struct.unpack_from("<I", data, 20)[0],
                                     struct.unpack_from("<I", data, 24 + 32)[0]))
        base = data[4] - 4
        for offset in (4, 19, 24, 55, 60, 60 + 3 * 1688 - 1, len(data) - 1):
            self.assertEqual((offset + base) & 0xFF, data[offset], offset)

    def test_jpeg_frames_carry_the_given_file(self):
        jpeg = b"\xff\xd8" + bytes(range(256)) * 9 + b"\xff\xd9"
        path = os.path.join(tempfile.mkdtemp(), "frame.jpg")
        with open(path, "wb") as f:
            f.write(jpeg)
        self.start_stream({"registers": {"0x0904": 1}, "stream": {"jpeg_file": path}}, channel=0,
                          registers={DEPTH_ENABLE: 0, AMP_ENABLE: 0, RGB_ENABLE: 1, 0x10000058: 4, 0x1000102C: 30})
        block = self.frames(1)[0]
        self.assertEqual(len(jpeg), struct.unpack_from(">Q", block[0][5], 12)[0])
        self.assertEqual(jpeg, b"".join(p[5] for p in block if p[1] == 3))

    def test_silent_and_packed_formats(self):
        self.start_stream({"stream": {"silent": True}}, registers={DEPTH_ENABLE: 1, FPS_3D: 30})
        self.assertEqual([], self.frames(1, timeout=0.5))
        self.host.close()
        self.start_stream({"stream": {"formats": {"depth": "0x010C0047"}, "size_answer": 9000}},
                          registers={DEPTH_ENABLE: 1, FPS_3D: 30})
        self.assertEqual(9000, self.answer)
        block = self.frames(1)[0]
        self.assertEqual(MONO12P, struct.unpack_from(">I", block[0][5], 12)[0])
        self.assertEqual(640 * 480 * 3 // 2, sum(len(p[5]) for p in block[1:-1]))

    def test_single_channel_camera_sends_every_stream_on_channel_0(self):
        self.start_stream({"registers": {"0x0904": 1}}, channel=0,
                          registers={DEPTH_ENABLE: 1, AMP_ENABLE: 1, RGB_ENABLE: 0, FPS_3D: 30})
        types = {struct.unpack_from(">H", b[0][5])[0] for b in self.frames(4)}
        self.assertEqual({1, 2}, types)

    def test_tshark_reads_no_packet_as_malformed(self):
        tshark = require_program("tshark")
        self.start_stream({"registers": {"0x0904": 1}}, channel=0,
                          registers={DEPTH_ENABLE: 1, RGB_ENABLE: 1, 0x10000058: 4, FPS_3D: 30})
        self.frames(3)
        _, port = self.host.getsockname()
        frames = [ipv4_udp(sender, ("127.0.0.1", port), data) for data, sender in self.raw]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "gvsp.pcap")
            write_pcap(path, frames)
            out = subprocess.run([tshark, "-n", "-r", path, "-d", "udp.port==%d,gvsp" % port, "-T", "fields",
                                  "-E", "separator=|", "-e", "gvsp.format", "-e", "gvsp.payloadtype", "-e",
                                  "gvsp.pixel", "-e", "gvsp.sizex", "-e", "gvsp.sizey", "-e", "_ws.malformed"],
                                 capture_output=True, text=True, timeout=60, check=True).stdout
        lines = [line.split("|") for line in out.splitlines()]
        self.assertEqual(len(frames), len(lines))
        self.assertEqual([], [line for line in lines if line[5]])
        leaders = [line for line in lines if line[1] in ("0x0001", "0x0006")]
        self.assertTrue(any(line[1] == "0x0001" and line[3] == "640" and line[4] == "480" for line in leaders))
        self.assertTrue(any(line[1] == "0x0006" for line in leaders))


if __name__ == "__main__":
    unittest.main()
