"""Register and memory model of one emulated main-family camera.

Registers are 32-bit words at word-aligned addresses; blocks are byte arrays. A register may have a
read hook and a write hook (control privilege, sensor window) and a clamp range. Every access
answers a GVCP status code, so the control channel can pass it on unchanged.
"""

import bisect
import dataclasses
import struct

import default_memory
import device_registers
import feature_registers
import gvcp_packets as gp
import memory_blocks
import register_defaults
from identity import ip_to_int

FIXED_POINT_DEVICE_TYPES = (4002,)


# The JSON text blocks: a write at the start of one replaces the whole text.
TEXT_BLOCK_BYTES = 3072


@dataclasses.dataclass
class Register:
    address: int
    name: str
    value: int = 0
    read_only: bool = False
    clamp: tuple = None          # (min, max) applied to written values, as signed 32-bit numbers
    read_hook: object = None     # f(register, sender) -> value
    write_hook: object = None    # f(register, value, sender) -> status


@dataclasses.dataclass
class MemoryBlock:
    start: int
    name: str
    data: bytearray
    read_only: bool = False

    @property
    def end(self):
        return self.start + len(self.data)


def float_bits(value):
    return struct.unpack(">I", struct.pack(">f", value))[0]


def to_u32(value):
    return value & 0xFFFFFFFF


def to_s32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def parse_number(value):
    """An int given as a number or as a decimal or 0x-prefixed text."""
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        return int(value, 0)
    raise ValueError("not a number: %r" % (value,))


class DeviceModel:
    def __init__(self, identity, genicam_xml=b""):
        self.identity = identity
        self.registers = {}
        self.blocks = []
        self._block_starts = []
        self.sensor_registers = {}   # (sensor type, address) -> value, behind the sensor window
        self._build_registers()
        self._build_blocks(genicam_xml)

    # ---- construction -------------------------------------------------------------------------

    def encode_reading(self, reading):
        kind, value = reading
        if kind == "temperature" and self.identity.device_type in FIXED_POINT_DEVICE_TYPES:
            return to_u32(int(round(value * 128)))
        return float_bits(value)

    def _profile_value(self, key):
        ident = self.identity
        named = {
            "mac_high": ident.mac_high,
            "mac_low": ident.mac_low,
            "ip": ip_to_int(ident.ip),
            "netmask": ip_to_int(ident.netmask),
            "gateway": ip_to_int(ident.gateway),
            "model_code": ident.model_code,
        }
        if key in named:
            return named[key]
        for name, reading in register_defaults.PROFILE_READINGS:
            if name == key:
                return self.encode_reading(reading)
        raise KeyError("no profile value named %r" % key)

    def _add_register(self, address, name, value, read_only=False):
        if address in self.registers:
            raise ValueError("register 0x%08X defined twice" % address)
        self.registers[address] = Register(address, name, to_u32(value), read_only)

    def _build_registers(self):
        for address, name, default, access in device_registers.REGISTERS:
            value = self._profile_value(default) if isinstance(default, str) else default
            self._add_register(address, name, value, access == "RO")
        for channel in range(device_registers.STREAM_CHANNEL_COUNT):
            base = device_registers.STREAM_CHANNEL_BASE + channel * device_registers.STREAM_CHANNEL_STRIDE
            for offset, name, default, access in device_registers.STREAM_CHANNEL_REGISTERS:
                self._add_register(base + offset, "%s%d" % (name, channel), default, access == "RO")
        defaults = dict(register_defaults.FEATURE_DEFAULTS)
        for feature_id, name, address in feature_registers.FEATURE_REGISTERS:
            if address in self.registers:
                continue  # a register shared by two feature ids
            value = defaults.get(feature_id, 0)
            if isinstance(value, tuple):
                value = self.encode_reading(value)
            self._add_register(address, name, value)
        self.registers[0x10000058].value = to_u32(self.identity.rgb_encode_type)

    def _build_blocks(self, genicam_xml):
        contents = default_memory.default_contents(
            self.identity, memory_blocks.GENICAM_XML_ADDRESS, len(genicam_xml))
        rows = list(memory_blocks.MEMORY_BLOCKS)
        if genicam_xml:
            rows.append((memory_blocks.GENICAM_XML_ADDRESS, "GENICAM_XML", len(genicam_xml), "RO"))
            contents["GENICAM_XML"] = genicam_xml
        for start, name, size, access in rows:
            data = bytearray(size)
            initial = contents.get(name, b"")
            data[:len(initial)] = initial[:size]
            self.add_block(MemoryBlock(start, name, data, access == "RO"))

    def add_block(self, block):
        index = bisect.bisect_left(self._block_starts, block.start)
        self._block_starts.insert(index, block.start)
        self.blocks.insert(index, block)

    # ---- look-ups -----------------------------------------------------------------------------

    def register_named(self, name):
        for register in self.registers.values():
            if register.name == name:
                return register
        raise KeyError(name)

    def block_named(self, name):
        for block in self.blocks:
            if block.name == name:
                return block
        raise KeyError(name)

    def block_at(self, address):
        """The block that serves an access starting at address: the one with the highest start."""
        index = bisect.bisect_right(self._block_starts, address)
        for block in reversed(self.blocks[:index]):
            if block.start <= address < block.end:
                return block
        return None

    def name_of(self, address):
        register = self.registers.get(address)
        if register is not None:
            return register.name
        block = self.block_at(address)
        if block is not None:
            return block.name if block.start == address else "%s+0x%X" % (block.name, address - block.start)
        return "0x%08X" % address

    # ---- register access ----------------------------------------------------------------------

    def read_register(self, address, sender=None):
        """(status, value) of one 32-bit word."""
        if address % 4:
            return gp.STATUS_BAD_ALIGNMENT, 0
        register = self.registers.get(address)
        if register is not None:
            value = register.read_hook(register, sender) if register.read_hook else register.value
            return gp.STATUS_SUCCESS, to_u32(value)
        block = self.block_at(address)
        if block is not None and address + 4 <= block.end:
            offset = address - block.start
            return gp.STATUS_SUCCESS, int.from_bytes(block.data[offset:offset + 4], "big")
        return gp.STATUS_INVALID_ADDRESS, 0

    def write_register(self, address, value, sender=None):
        if address % 4:
            return gp.STATUS_BAD_ALIGNMENT
        value = to_u32(value)
        register = self.registers.get(address)
        if register is not None:
            if register.write_hook is not None:
                return register.write_hook(register, value, sender)
            if register.read_only:
                return gp.STATUS_WRITE_PROTECT
            if register.clamp is not None:
                low, high = register.clamp
                value = to_u32(min(max(to_s32(value), low), high))
            register.value = value
            return gp.STATUS_SUCCESS
        block = self.block_at(address)
        if block is not None and address + 4 <= block.end:
            if block.read_only:
                return gp.STATUS_WRITE_PROTECT
            offset = address - block.start
            block.data[offset:offset + 4] = value.to_bytes(4, "big")
            return gp.STATUS_SUCCESS
        return gp.STATUS_INVALID_ADDRESS

    # ---- memory access ------------------------------------------------------------------------

    def read_memory(self, address, count, sender=None):
        """(status, bytes). A read inside one block is served by it; otherwise word by word."""
        block = self.block_at(address)
        if block is not None and address + count <= block.end:
            offset = address - block.start
            return gp.STATUS_SUCCESS, bytes(block.data[offset:offset + count])
        if address % 4 or count % 4:
            return gp.STATUS_INVALID_ADDRESS, b""
        out = bytearray()
        for word in range(address, address + count, 4):
            status, value = self.read_register(word, sender)
            if status != gp.STATUS_SUCCESS:
                return status, bytes(out)
            out += value.to_bytes(4, "big")
        return gp.STATUS_SUCCESS, bytes(out)

    def write_memory(self, address, data, sender=None):
        """(status, bytes written)."""
        block = self.block_at(address)
        if block is not None and address + len(data) <= block.end:
            if block.read_only:
                return gp.STATUS_WRITE_PROTECT, 0
            offset = address - block.start
            if offset == 0 and len(block.data) == TEXT_BLOCK_BYTES:
                block.data[:] = bytes(len(block.data))   # a text block holds the text of the last write
            block.data[offset:offset + len(data)] = data
            return gp.STATUS_SUCCESS, len(data)
        if address % 4 or len(data) % 4 or any(
                word not in self.registers for word in range(address, address + len(data), 4)):
            return gp.STATUS_INVALID_ADDRESS, 0
        for index in range(0, len(data), 4):
            status = self.write_register(address + index, int.from_bytes(data[index:index + 4], "big"), sender)
            if status != gp.STATUS_SUCCESS:
                return status, index
        return gp.STATUS_SUCCESS, len(data)

    # ---- scenario overrides -------------------------------------------------------------------

    def set_block_contents(self, name_or_address, data):
        block = self._find_block(name_or_address)
        if len(data) > len(block.data):
            raise ValueError("%d bytes do not fit block %s of %d bytes" % (len(data), block.name, len(block.data)))
        block.data[:] = bytes(len(block.data))
        block.data[:len(data)] = data

    def _find_block(self, key):
        if isinstance(key, str) and not key.lower().startswith("0x") and not key.isdigit():
            return self.block_named(key)
        address = parse_number(key)
        for block in self.blocks:
            if block.start == address:
                return block
        raise KeyError("no memory block starts at 0x%08X" % address)

    def find_register(self, key):
        if isinstance(key, str) and not key.lower().startswith("0x") and not key.isdigit():
            return self.register_named(key)
        address = parse_number(key)
        if address not in self.registers:
            raise KeyError("no register at 0x%08X" % address)
        return self.registers[address]
