"""GVCP datagram layouts: the 8-byte command and acknowledge headers, command codes and status codes.

Pure functions only; every multi-byte field is big-endian.
"""

import dataclasses
import struct

KEY = 0x42
FLAG_ACK_REQUIRED = 0x01
FLAG_BROADCAST_ACK = 0x10
HEADER_SIZE = 8

DISCOVERY_CMD = 0x0002
DISCOVERY_ACK = 0x0003
FORCEIP_CMD = 0x0004
FORCEIP_ACK = 0x0005
PACKETRESEND_CMD = 0x0040
READREG_CMD = 0x0080
READREG_ACK = 0x0081
WRITEREG_CMD = 0x0082
WRITEREG_ACK = 0x0083
READMEM_CMD = 0x0084
READMEM_ACK = 0x0085
WRITEMEM_CMD = 0x0086
WRITEMEM_ACK = 0x0087

COMMAND_NAMES = {
    DISCOVERY_CMD: "DISCOVERY",
    FORCEIP_CMD: "FORCEIP",
    PACKETRESEND_CMD: "PACKETRESEND",
    READREG_CMD: "READREG",
    WRITEREG_CMD: "WRITEREG",
    READMEM_CMD: "READMEM",
    WRITEMEM_CMD: "WRITEMEM",
}

STATUS_SUCCESS = 0x0000
STATUS_NOT_IMPLEMENTED = 0x8001
STATUS_INVALID_PARAMETER = 0x8002
STATUS_INVALID_ADDRESS = 0x8003
STATUS_WRITE_PROTECT = 0x8004
STATUS_BAD_ALIGNMENT = 0x8005
STATUS_ACCESS_DENIED = 0x8006
STATUS_BUSY = 0x8007
STATUS_INVALID_HEADER = 0x800E
STATUS_ERROR = 0x8FFF

# Largest UDP payload that IPv4 carries in one datagram.
MAX_DATAGRAM = 65507


@dataclasses.dataclass
class Command:
    flags: int
    code: int
    length: int
    req_id: int
    payload: bytes          # the bytes after the header, at most `length` of them
    complete: bool          # the datagram holds all `length` payload bytes

    @property
    def name(self):
        return COMMAND_NAMES.get(self.code, "0x%04X" % self.code)

    @property
    def ack_required(self):
        return bool(self.flags & FLAG_ACK_REQUIRED)


@dataclasses.dataclass
class Ack:
    status: int
    code: int
    length: int
    ack_id: int
    payload: bytes


def parse_command(data):
    """The command in a datagram, or None when it is not a GVCP command (short or wrong key)."""
    if len(data) < HEADER_SIZE or data[0] != KEY:
        return None
    flags, code, length, req_id = struct.unpack_from(">BHHH", data, 1)
    payload = bytes(data[HEADER_SIZE:HEADER_SIZE + length])
    return Command(flags, code, length, req_id, payload, len(payload) == length)


def build_command(code, req_id, payload=b"", flags=FLAG_ACK_REQUIRED, length=None):
    """A command datagram; length defaults to the payload size."""
    size = len(payload) if length is None else length
    return struct.pack(">BBHHH", KEY, flags, code, size, req_id) + bytes(payload)


def build_ack(status, code, ack_id, payload=b"", length=None):
    size = len(payload) if length is None else length
    return struct.pack(">HHHH", status, code, size, ack_id) + bytes(payload)


def parse_ack(data):
    """The acknowledge in a datagram, or None when it is shorter than a header."""
    if len(data) < HEADER_SIZE:
        return None
    status, code, length, ack_id = struct.unpack_from(">HHHH", data, 0)
    return Ack(status, code, length, ack_id, bytes(data[HEADER_SIZE:]))


def ack_code_of(command_code):
    return (command_code + 1) & 0xFFFF
