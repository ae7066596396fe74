"""Broadcast discovery, FORCEIP and VRSET inside a private network namespace.

The test builds its own camera network: a veth pair whose one end carries the host address
192.0.2.1 and whose other end carries the cameras' addresses. Run it only through
scripts/netns-run.sh (ctest does); it refuses to run anywhere else.
"""

import os
import re
import socket
import subprocess
import unittest

import gvcp_packets as gp
import net_policy
from emu_testlib import emulator_process, require_program
from gvcp_discovery import build_forceip
from test_gvcp_discovery import read_discovery_ack
from test_varrik_discovery import read_reply
from varrik_discovery import build_set_request

HOST_IP = "192.0.2.1"
CAMERA_IPS = ("192.0.2.10", "192.0.2.11", "192.0.2.12")
SPARE_IPS = ("192.0.2.20", "192.0.2.21")
LINKS = ("qzemu0", "qzemu1")
COLLECT_S = 0.6


def ip(*arguments):
    subprocess.run(["ip"] + list(arguments), check=True, capture_output=True, timeout=10)


def setUpModule():
    problem = net_policy.namespace_problem()
    if problem is not None:
        raise RuntimeError("run this test inside its own network namespace (scripts/netns-run.sh): " + problem)
    ip("link", "add", LINKS[0], "type", "veth", "peer", "name", LINKS[1])
    ip("addr", "add", HOST_IP + "/24", "dev", LINKS[0])
    for address in CAMERA_IPS + SPARE_IPS:
        ip("addr", "add", address + "/24", "dev", LINKS[1])
    for link in LINKS:
        ip("link", "set", link, "up")


def camera_addresses():
    return subprocess.run(["ip", "-4", "-o", "addr", "show", "dev", LINKS[1]], capture_output=True, text=True,
                          timeout=10, check=True).stdout


def tearDownModule():
    subprocess.run(["ip", "link", "del", LINKS[0]], capture_output=True, timeout=10)


class HostSocket:
    """The SDK's side: a socket bound to the host address that broadcasts and collects answers."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.sock.bind((HOST_IP, port))

    def close(self):
        self.sock.close()

    def ask(self, data, destination, collect_s=COLLECT_S):
        """All answers within collect_s, as (sender, datagram), in arrival order."""
        self.sock.sendto(data, destination)
        answers = []
        self.sock.settimeout(collect_s)
        try:
            while True:
                datagram, sender = self.sock.recvfrom(70000)
                answers.append((sender, datagram))
        except socket.timeout:
            pass
        return answers


class BroadcastTest(unittest.TestCase):
    def camera(self, address, *arguments):
        context = emulator_process("--ip", address, "--netns-ok", "--broadcast", *arguments)
        process, info = context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        return info

    def host(self, port):
        host = HostSocket(port)
        self.addCleanup(host.close)
        return host

    def test_two_cameras_answer_one_broadcast_and_only_their_own_unicast(self):
        first, second = self.camera(CAMERA_IPS[0]), self.camera(CAMERA_IPS[1])
        host = self.host(9800)
        for destination in ("255.255.255.255", "192.0.2.255"):
            for flags in (gp.FLAG_ACK_REQUIRED, gp.FLAG_ACK_REQUIRED | gp.FLAG_BROADCAST_ACK):
                answers = host.ask(gp.build_command(gp.DISCOVERY_CMD, 5, flags=flags), (destination, 3956))
                found = {read_discovery_ack(data)["ip"]: sender for sender, data in answers}
                self.assertEqual({CAMERA_IPS[0]: (CAMERA_IPS[0], 3956), CAMERA_IPS[1]: (CAMERA_IPS[1], 3956)},
                                 found, destination)
        answers = host.ask(gp.build_command(gp.DISCOVERY_CMD, 6), (CAMERA_IPS[1], 3956))
        self.assertEqual([second["mac"]], [":".join("%02x" % b for b in data[18:24]) for _, data in answers])
        self.assertNotEqual(first["mac"], second["mac"])

    def test_forceip_by_broadcast_moves_the_camera(self):
        info = self.camera(CAMERA_IPS[0])
        host = self.host(9801)
        mac = bytes.fromhex(info["mac"].replace(":", ""))
        command = build_forceip(int.from_bytes(mac[:2], "big"), int.from_bytes(mac[2:], "big"), SPARE_IPS[0],
                                "255.255.255.0", "192.0.2.254", req_id=0x0102)
        answers = host.ask(command, ("255.255.255.255", 3956))
        self.assertTrue(answers)
        ack = gp.parse_ack(answers[0][1])
        self.assertEqual((0, gp.FORCEIP_ACK, 0x0102), (ack.status, ack.code, ack.ack_id))
        searcher = self.host(9800)
        answers = searcher.ask(gp.build_command(gp.DISCOVERY_CMD, 7), ("255.255.255.255", 3956))
        fields = read_discovery_ack(answers[0][1])
        self.assertEqual((SPARE_IPS[0], "192.0.2.254"), (fields["ip"], fields["gateway"]))
        self.assertEqual((SPARE_IPS[0], 3956), answers[0][0])
        self.assertEqual([], searcher.ask(gp.build_command(gp.DISCOVERY_CMD, 8), (CAMERA_IPS[0], 3956), 0.3))

    def test_forceip_to_an_address_of_no_interface_takes_it_and_gives_it_back(self):
        # Like a camera configuring its port: the address is added beside the current one, the camera
        # listens there only, and the address goes when the camera moves on or stops.
        host = self.host(9802)
        with emulator_process("--ip", CAMERA_IPS[2], "--netns-ok", "--broadcast") as (_, info):
            mac = bytes.fromhex(info["mac"].replace(":", ""))
            mac_fields = (int.from_bytes(mac[:2], "big"), int.from_bytes(mac[2:], "big"))
            for req_id, (new_ip, netmask) in enumerate((("198.51.100.7", "255.255.255.0"),
                                                         ("198.51.100.8", "255.255.0.0")), 0x0200):
                answers = host.ask(build_forceip(*mac_fields, new_ip, netmask, "0.0.0.0", req_id=req_id),
                                   ("255.255.255.255", 3956))
                ack = gp.parse_ack(answers[0][1])
                self.assertEqual((0, req_id), (ack.status, ack.ack_id))
                answers = host.ask(gp.build_command(gp.DISCOVERY_CMD, 9), (new_ip, 3956))
                self.assertEqual([((new_ip, 3956), new_ip)],
                                 [(sender, read_discovery_ack(data)["ip"]) for sender, data in answers])
            addresses = camera_addresses()
            self.assertIn("198.51.100.8/16", addresses)
            self.assertNotIn("198.51.100.7/", addresses)
            self.assertEqual([], host.ask(gp.build_command(gp.DISCOVERY_CMD, 10), (CAMERA_IPS[2], 3956), 0.3))
        self.assertNotIn("198.51.100.", camera_addresses())
        self.assertIn(CAMERA_IPS[2] + "/24", camera_addresses())

    def test_vrget_and_vrset_by_broadcast(self):
        info = self.camera(CAMERA_IPS[2], "--family", "varrik")
        host = self.host(9800)
        records = [read_reply(data) for _, data in host.ask(b"VRGET", ("255.255.255.255", 8088))]
        self.assertEqual([(info["camera_id"], CAMERA_IPS[2], info["mac"])],
                         [(r["camera_id"], r["ip"], r["mac"]) for r in records])
        setter = self.host(0)
        answers = setter.ask(build_set_request(info["camera_id"], SPARE_IPS[1]), ("255.255.255.255", 8088))
        self.assertEqual([b"0"], [data for _, data in answers])
        records = [read_reply(data) for _, data in host.ask(b"VRGET", ("255.255.255.255", 8088))]
        self.assertEqual([SPARE_IPS[1]], [r["ip"] for r in records])

    def test_aravis_finds_the_camera_by_broadcast(self):
        arv_tool = require_program("arv-tool-0.8")
        info = self.camera(CAMERA_IPS[1], "--serial", "BCAST7")
        result = subprocess.run([arv_tool], capture_output=True, text=True, timeout=30,
                                env=dict(os.environ, HOME="/tmp"))
        self.assertEqual(0, result.returncode, result.stderr)
        line = [text for text in result.stdout.splitlines() if CAMERA_IPS[1] in text]
        self.assertEqual(1, len(line), result.stdout)
        self.assertRegex(line[0], re.escape("BCAST7") + r".*\(%s\)" % re.escape(CAMERA_IPS[1]))
        self.assertEqual("BCAST7", info["serial"])


if __name__ == "__main__":
    unittest.main()
