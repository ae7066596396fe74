"""Helpers of the emulator's own tests: a small GVCP client, an in-process emulator fixture and a
runner for the emulator as a subprocess. Everything listens and sends on loopback only, unless a
test has made its own network namespace.
"""

import contextlib
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import gvcp_packets as gp  # noqa: E402
from camera_emulator import Emulator, EmulatorOptions  # noqa: E402

EMULATOR = os.path.join(HERE, "camera_emulator.py")
REPLY_TIMEOUT_S = 1.0
_address_counter = [0]


def require_program(name):
    """The full path of an outside program the test starts; a missing one fails the test, naming it."""
    path = shutil.which(name)
    if path is None:
        raise AssertionError("the program %s is not on the PATH (scripts/packages.txt lists the package that "
                             "installs it; scripts/install-deps.sh installs them)" % name)
    return path


def free_loopback_address(ports=(3956, 8088)):
    """A loopback address, unique to this process, on which the given UDP ports are free."""
    second = 20 + os.getpid() % 200
    for _ in range(1000):
        _address_counter[0] += 1
        n = _address_counter[0]
        ip = "127.%d.%d.%d" % (second, (n // 250) % 250, n % 250 + 2)
        try:
            for port in ports:
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                    probe.bind((ip, port))
        except OSError:
            continue
        return ip
    raise RuntimeError("no free loopback address")


class GvcpClient:
    """Sends GVCP commands from its own UDP socket and returns the acknowledges."""

    def __init__(self, ip, port, local=("127.0.0.1", 0)):
        self.target = (ip, port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(local)
        self.sock.settimeout(REPLY_TIMEOUT_S)
        self.next_id = 1

    @property
    def address(self):
        return self.sock.getsockname()

    def close(self):
        self.sock.close()

    def new_id(self):
        req_id = self.next_id
        self.next_id = self.next_id % 0xFFFE + 1
        return req_id

    def send(self, data, target=None):
        self.sock.sendto(data, target or self.target)

    def receive(self, timeout=REPLY_TIMEOUT_S):
        """(datagram, sender) or (None, None) after timeout."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recvfrom(70000)
        except socket.timeout:
            return None, None

    def exchange(self, code, payload=b"", req_id=None, timeout=REPLY_TIMEOUT_S, **command):
        """(request id, raw reply or None)."""
        req_id = self.new_id() if req_id is None else req_id
        self.send(gp.build_command(code, req_id, payload, **command))
        data, _ = self.receive(timeout)
        return req_id, data

    def command(self, code, payload=b"", **kwargs):
        """The parsed acknowledge (None on time-out)."""
        _, data = self.exchange(code, payload, **kwargs)
        return None if data is None else gp.parse_ack(data)

    def read_register(self, address):
        ack = self.command(gp.READREG_CMD, struct.pack(">I", address))
        value = struct.unpack(">I", ack.payload[:4])[0] if ack and ack.status == 0 and len(ack.payload) >= 4 else None
        return ack.status if ack else None, value

    def write_register(self, address, value):
        ack = self.command(gp.WRITEREG_CMD, struct.pack(">II", address, value & 0xFFFFFFFF))
        return ack.status if ack else None

    def read_memory(self, address, count):
        ack = self.command(gp.READMEM_CMD, struct.pack(">IHH", address, 0, count))
        if ack is None:
            return None, None
        return ack.status, ack.payload[4:]

    def write_memory(self, address, data):
        ack = self.command(gp.WRITEMEM_CMD, struct.pack(">I", address) + bytes(data))
        if ack is None:
            return None, None
        return ack.status, struct.unpack(">HH", ack.payload[:4])[1]

    def drain(self):
        while self.receive(0.05)[0] is not None:
            pass


class EmulatorTestCase(unittest.TestCase):
    """Starts an in-process emulator per test on its own loopback address and an ephemeral port."""

    family = "gige"
    scenario = None

    def start_emulator(self, scenario=None, **options):
        ip = options.pop("ip", None) or free_loopback_address(ports=())
        options.setdefault("lifetime_s", 60)
        options.setdefault("gvcp_port", 0)
        options.setdefault("varrik_port", 0)
        emulator = Emulator(EmulatorOptions(ip=ip, family=self.family,
                                            scenario=scenario if scenario is not None else self.scenario,
                                            **options)).start()
        self.addCleanup(emulator.stop)
        self.addCleanup(self.assert_no_internal_error, emulator)
        return emulator

    def assert_no_internal_error(self, emulator):
        self.assertEqual([], emulator.events.events("internal_error"))

    def client(self, emulator, channel="gvcp"):
        info = emulator.ready_info()
        client = GvcpClient(info["ip"], info["ports"][channel])
        self.addCleanup(client.close)
        return client


@contextlib.contextmanager
def emulator_process(*arguments, timeout=10.0, stdin=subprocess.PIPE):
    """Runs the emulator program; yields (process, READY information)."""
    process = subprocess.Popen([sys.executable, EMULATOR] + list(arguments), stdin=stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = read_line(process.stdout, timeout)
        if not line.startswith("READY "):
            process.kill()
            _, err = process.communicate(timeout=5)
            raise AssertionError("emulator did not start: %r %s" % (line, err))
        yield process, json.loads(line[len("READY "):])
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream is not None:
                stream.close()


def read_line(stream, timeout):
    """One line of a subprocess pipe, or "" after timeout seconds."""
    import selectors
    deadline = time.monotonic() + timeout
    with selectors.DefaultSelector() as selector:
        selector.register(stream, selectors.EVENT_READ)
        while time.monotonic() < deadline:
            if selector.select(deadline - time.monotonic()):
                return stream.readline()
    return ""
