"""The emulator's GVCP datagrams as an independent decoder (tshark's GVCP dissector) reads them.

A session against the emulator is recorded into a pcap file (raw IPv4 frames) and decoded with
`tshark -d udp.port==3956,gvcp`.
"""

import os
import socket
import struct
import subprocess
import tempfile
import unittest

import gvcp_packets as gp
from emu_testlib import EmulatorTestCase, GvcpClient, require_program
from gvcp_discovery import build_forceip

LINKTYPE_RAW = 101
FIELDS = ("frame.number", "gvcp.cmd.command", "gvcp.ack", "gvcp.cmd.req_id", "gvcp.cmd.status",
          "gvcp.cmd.discovery.devicemacaddress", "gvcp.bootstrap.currentip", "gvcp.bootstrap.currentsubnetmask",
          "gvcp.bootstrap.serialnumber", "gvcp.bootstrap.deviceversion", "gvcp.bootstrap.modelname",
          "gvcp.bootstrap.manufacturerspecificinfo", "gvcp.bootstrap.heartbeattimeout",
          "gvcp.cmd.forceip.macaddress", "gvcp.cmd.forceip.ip", "gvcp.cmd.forceip.subnetmask",
          "gvcp.cmd.writereg.dataindex", "gvcp.cmd.writemem.dataindex", "gvcp.cmd.readmem.count",
          "_ws.malformed", "_ws.expert.severity")


def ipv4_udp(source, destination, payload):
    udp = struct.pack(">HHHH", source[1], destination[1], 8 + len(payload), 0) + payload
    header = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0x4000, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source[0]), socket.inet_aton(destination[0]))
    total = sum(struct.unpack(">10H", header))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return header[:10] + struct.pack(">H", ~total & 0xFFFF) + header[12:] + udp


def write_pcap(path, frames):
    with open(path, "wb") as handle:
        handle.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, LINKTYPE_RAW))
        for number, frame in enumerate(frames):
            handle.write(struct.pack("<IIII", 1000 + number, 0, len(frame), len(frame)) + frame)


class RecordingClient(GvcpClient):
    """A GVCP client that keeps every datagram it sends and receives as an IPv4 frame."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.frames = []

    def send(self, data, target=None):
        super().send(data, target)
        self.frames.append(ipv4_udp(self.address, target or self.target, data))

    def receive(self, timeout=1.0):
        data, sender = super().receive(timeout)
        if data is not None:
            self.frames.append(ipv4_udp(sender, self.address, data))
        return data, sender


class TsharkDecodeTest(EmulatorTestCase):
    def setUp(self):
        super().setUp()
        self.tshark = require_program("tshark")

    def decode(self, frames):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "session.pcap")
            write_pcap(path, frames)
            command = [self.tshark, "-n", "-r", path, "-d", "udp.port==3956,gvcp", "-T", "fields", "-E", "separator=|"]
            for field in FIELDS:
                command += ["-e", field]
            output = subprocess.run(command, capture_output=True, text=True, timeout=60, check=True,
                                    env=dict(os.environ, HOME=folder)).stdout
        rows = [dict(zip(FIELDS, line.split("|"))) for line in output.splitlines()]
        self.assertEqual(len(frames), len(rows))
        return rows

    def test_session_decodes_field_by_field(self):
        emulator = self.start_emulator(gvcp_port=3956, identity={"serial": "SN0042", "camera_id": "QZ0102030405060A"})
        identity = emulator.camera.identity
        host = RecordingClient(identity.ip, 3956)
        other = RecordingClient(identity.ip, 3956)
        self.addCleanup(host.close)
        self.addCleanup(other.close)
        host.exchange(gp.DISCOVERY_CMD)
        host.read_register(0x0938)
        host.write_register(0x0A00, 2)
        other.write_register(0x0A00, 2)                   # refused: the host holds control
        host.read_memory(0x0088, 32)
        host.write_memory(0x00E8, b"cam1")
        host.read_register(0x10006000)                    # no such register
        host.send(build_forceip(identity.mac_high, identity.mac_low, identity.ip, "255.0.0.0", "127.0.0.1", 0x4321))
        host.receive()
        rows = self.decode(host.frames) + self.decode(other.frames)

        expected = [
            {"gvcp.cmd.command": "0x0002"},
            {"gvcp.ack": "0x0003", "gvcp.cmd.status": "0x0000", "gvcp.cmd.discovery.devicemacaddress": identity.mac,
             "gvcp.bootstrap.currentip": identity.ip, "gvcp.bootstrap.currentsubnetmask": "255.0.0.0",
             "gvcp.bootstrap.serialnumber": "SN0042", "gvcp.bootstrap.deviceversion": identity.firmware,
             "gvcp.bootstrap.modelname": "R5MaxGTOF", "gvcp.bootstrap.manufacturerspecificinfo": "QZ0102030405060A"},
            {"gvcp.cmd.command": "0x0080"},
            {"gvcp.ack": "0x0081", "gvcp.cmd.status": "0x0000", "gvcp.bootstrap.heartbeattimeout": "3000"},
            {"gvcp.cmd.command": "0x0082"},
            {"gvcp.ack": "0x0083", "gvcp.cmd.status": "0x0000", "gvcp.cmd.writereg.dataindex": "0x0001"},
            {"gvcp.cmd.command": "0x0084", "gvcp.cmd.readmem.count": "0x0020"},
            {"gvcp.ack": "0x0085", "gvcp.cmd.status": "0x0000", "gvcp.bootstrap.deviceversion": identity.firmware},
            {"gvcp.cmd.command": "0x0086"},
            {"gvcp.ack": "0x0087", "gvcp.cmd.status": "0x0000", "gvcp.cmd.writemem.dataindex": "0x0004"},
            {"gvcp.cmd.command": "0x0080"},
            {"gvcp.ack": "0x0081", "gvcp.cmd.status": "0x8003"},
            {"gvcp.cmd.command": "0x0004", "gvcp.cmd.forceip.macaddress": identity.mac,
             "gvcp.cmd.forceip.ip": identity.ip, "gvcp.cmd.forceip.subnetmask": "255.0.0.0"},
            {"gvcp.ack": "0x0005", "gvcp.cmd.status": "0x0000", "gvcp.cmd.req_id": "0x4321"},
            {"gvcp.cmd.command": "0x0082"},
            {"gvcp.ack": "0x0083", "gvcp.cmd.status": "0x8006"},
        ]
        self.assertEqual(len(expected), len(rows))
        for number, (row, want) in enumerate(zip(rows, expected)):
            with self.subTest(frame=number):
                for field, value in want.items():
                    self.assertEqual(value, row[field], field)
                self.assertEqual("", row["_ws.malformed"])
                self.assertNotIn("Error", row["_ws.expert.severity"])
        for command, ack in zip(rows[0:14:2], rows[1:14:2]):
            self.assertEqual(command["gvcp.cmd.req_id"], ack["gvcp.cmd.req_id"], "request id echoed")

    def test_status_names(self):
        statuses = {"0x8006": "GEV_STATUS_ACCESS_DENIED", "0x8001": "GEV_STATUS_NOT_IMPLEMENTED",
                    "0x8003": "GEV_STATUS_INVALID_ADDRESS", "0x8FFF": "GEV_STATUS_ERROR"}
        rules = [{"command": "READREG", "action": "status", "status": status, "skip": index, "times": 1}
                 for index, status in enumerate(statuses)]
        emulator = self.start_emulator({"faults": rules}, gvcp_port=3956)
        host = RecordingClient(emulator.camera.identity.ip, 3956)
        self.addCleanup(host.close)
        for _ in statuses:
            host.read_register(0x0938)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "status.pcap")
            write_pcap(path, host.frames)
            text = subprocess.run([self.tshark, "-n", "-r", path, "-d", "udp.port==3956,gvcp", "-V"], capture_output=True,
                                  text=True, timeout=60, check=True, env=dict(os.environ, HOME=folder)).stdout
        for status, name in statuses.items():
            self.assertEqual(1, text.count("Status: %s (0x%04x)" % (name, int(status, 16))), name)


if __name__ == "__main__":
    unittest.main()
