"""The file channel (TCP 9900), the update protocol (UDP 8889) and the private single frame, spoken to
by small clients of this test: uploads checked by digest, downloads with their digest, faults, the
READMEM refusal of a long text, the update's checksum, and a frame sent in the scenario's order."""

import hashlib
import socket
import struct
import tempfile
import unittest

import gvcp_packets as gp
from emu_testlib import EmulatorTestCase
from update_protocol import checksum


def tcp(emulator):
    sock = socket.create_connection((emulator.ready_info()["ip"], 9900), timeout=5)
    return sock


def read(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def upload(emulator, file_type, data, digest=None):
    """The answers' error codes of begin, each data message and end (None where none came)."""
    digest = hashlib.md5(data).hexdigest() if digest is None else digest
    codes = []
    with tcp(emulator) as sock:
        sock.sendall(struct.pack("<IIIIQ", 5, 0, 0, file_type, len(data)) + digest.encode().ljust(64, b"\0"))
        codes.append(struct.unpack("<IIIi", read(sock, 16))[3])
        if codes[-1]:
            return codes
        sock.sendall(struct.pack("<IIII", 5, 1, 0, len(data)) + data)
        codes.append(struct.unpack("<IIIi", read(sock, 16))[3])
        sock.sendall(struct.pack("<III", 5, 2, 0))
        codes.append(struct.unpack("<IIIi", read(sock, 16))[3])
    return codes


def download(emulator, file_type):
    """(request answer code, announced digest, data)."""
    with tcp(emulator) as sock:
        sock.sendall(struct.pack("<IIIIQ", 9, 6, 0, file_type, 0) + bytes(64))
        code = struct.unpack("<IIIi", read(sock, 16))[3]
        if code:
            return code, None, None
        head = read(sock, 88)
        camera_id, _, index, _, high, low = struct.unpack_from("<IIIIII", head)
        digest = head[24:].split(b"\0")[0].decode()
        sock.sendall(struct.pack("<IIIi", camera_id, 0, index, 0))
        data = b""
        while len(data) < (high << 32) + low:
            rid, _, msg_index, msg_len = struct.unpack("<IIII", read(sock, 16))
            data += read(sock, msg_len)
            sock.sendall(struct.pack("<IIIi", rid, 1, msg_index, 0))
        return code, digest, data


class FileChannelTest(EmulatorTestCase):
    def test_upload_kept_and_checked_by_digest(self):
        store = tempfile.TemporaryDirectory()
        self.addCleanup(store.cleanup)
        emulator = self.start_emulator({"files": {"store_dir": store.name}})
        self.assertEqual([0, 0, 0], upload(emulator, 7, b"zone file"))
        self.assertEqual([0, 0, 5], upload(emulator, 7, b"zone file", digest="0" * 32))
        uploaded = emulator.events.events("file_uploaded")
        self.assertEqual(1, len(uploaded))
        with open(uploaded[0]["stored"], "rb") as handle:
            self.assertEqual(b"zone file", handle.read())

    def test_faults_and_downloads(self):
        emulator = self.start_emulator({"files": {
            "downloads": {"7": {"hex": "504b0304aa"}, "9": {"text": "raw"}},
            "faults": [{"type": 7, "action": "error_code", "code": 3, "times": 1},
                       {"type": 9, "action": "wrong_md5"}]}})
        self.assertEqual([3], upload(emulator, 7, b"x"))       # the first refused
        self.assertEqual([0, 0, 0], upload(emulator, 7, b"x"))
        self.assertEqual(2, download(emulator, 13)[0])         # no such file
        code, digest, data = download(emulator, 7)
        self.assertEqual((0, bytes.fromhex("504b0304aa")), (code, data))
        self.assertEqual(hashlib.md5(data).hexdigest(), digest)

    def test_long_text_goes_over_tcp_and_refuses_readmem(self):
        emulator = self.start_emulator()
        text = b"{" + b"a" * 3998 + b"}"
        self.assertEqual([0, 0, 0], upload(emulator, 20, text))
        self.assertEqual(text, download(emulator, 20)[2])
        client = self.client(emulator)
        status, _ = client.read_memory(0x10008128, 512)
        self.assertEqual(gp.STATUS_ERROR, status)
        upload(emulator, 20, b"{}")
        status, data = client.read_memory(0x10008128, 4)
        self.assertEqual((gp.STATUS_SUCCESS, b"{}\0\0"), (status, data))


class UpdateProtocolTest(EmulatorTestCase):
    def exchange(self, sock, target, data):
        sock.sendto(data, target)
        reply = sock.recv(64)
        return reply[4] + 256 * reply[5]

    def test_whole_update_and_refusals(self):
        emulator = self.start_emulator({"update": {"refuse": {"remain": {"index": 1, "code": 2}}}})
        target = (emulator.ready_info()["ip"], 8889)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.settimeout(2)
            data = bytes(range(256)) * 4 + b"\x01\x02"
            start = b"\xEF\xEF\xFE\x06" + struct.pack(">IHI", len(data), 0xFF85, checksum(data))
            self.assertEqual(0, self.exchange(sock, target, start))
            self.assertEqual(0, self.exchange(sock, target, b"\x00\x00" + data[:960]))
            self.assertEqual(2, self.exchange(sock, target, b"\x00\x01" + data[960:]))   # refused by scenario
            self.assertEqual(0, self.exchange(sock, target, start))
            self.assertEqual(0, self.exchange(sock, target, b"\x00\x00" + data[:960]))
            self.assertEqual(9, self.exchange(sock, target, b"\xEF\xEF\xFE\x08"))          # data missing
        self.assertEqual(0x45, checksum(b"\x0A\x1B\x20"))
        self.assertEqual(255, checksum(b"\xFF" * 258))   # one end-around carry


class PrivateFrameTest(EmulatorTestCase):
    def test_frame_after_the_four_writes(self):
        emulator = self.start_emulator({"pri_frame": {"order": [2, 0, 1], "before": [{"frame_id": 8}]}})
        client = self.client(emulator)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.bind(("127.0.0.1", 0))
            sock.settimeout(2)
            port = sock.getsockname()[1]
            for address, value in ((0x1000708C, 2), (0x1000001C, 1), (0x0E40, port), (0x0E58, 0x7F000001)):
                self.assertEqual(gp.STATUS_SUCCESS, client.write_register(address, value))
            packets = [sock.recvfrom(2048) for _ in range(5)]
        heads = [struct.unpack_from("<HBBHHIIII", p) for p, _ in packets]
        self.assertEqual([1, 2, 2, 2, 2], [h[2] for h in heads])
        self.assertEqual([7, 8, 7, 7, 7], [h[5] for h in heads])
        self.assertEqual([2, 0, 1], [h[6] for h in heads[2:]])
        self.assertEqual((3, 1000), heads[0][7:9])
        self.assertEqual(bytes([3]) * 1000, packets[2][0][36:])
        self.assertEqual({emulator.ready_info()["ip"]}, {sender[0] for _, sender in packets})


if __name__ == "__main__":
    unittest.main()
