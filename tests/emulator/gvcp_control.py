"""GVCP control channel of the main camera family: READREG, WRITEREG, READMEM and WRITEMEM.

Each acknowledge carries the request's id and a status code. A command that repeats the request id
of the previous command from the same application is a retransmission: the camera answers it with
the acknowledge it sent before, without carrying it out again.
"""

import struct

import gvcp_packets as gp
from privilege import CONTROL_REGISTERS
from scenario import Request

MAX_CACHED_SENDERS = 64
# A control datagram is at most 548 bytes (576 with the IP and UDP headers): a READREG acknowledge
# carries at most 135 values after its 8-byte header, so a request for more is refused.
MAX_READREG_ADDRESSES = 135
# Written memory is logged byte for byte: a WRITEMEM datagram carries at most 1472 bytes of data.
EVENT_DATA_LIMIT = 1536


def describe(command):
    """The request as the fault rules see it: command name, addresses and written values."""
    payload = command.payload
    addresses, values = (), ()
    if command.code == gp.READREG_CMD:
        addresses = struct.unpack(">%dI" % (len(payload) // 4), payload[:len(payload) // 4 * 4])
    elif command.code == gp.WRITEREG_CMD:
        pairs = struct.unpack(">%dI" % (len(payload) // 8 * 2), payload[:len(payload) // 8 * 8])
        addresses, values = pairs[0::2], pairs[1::2]
    elif command.code in (gp.READMEM_CMD, gp.WRITEMEM_CMD) and len(payload) >= 4:
        addresses = struct.unpack_from(">I", payload, 0)
    return Request(command.name, tuple(addresses), tuple(values))


class GvcpControl:
    def __init__(self, model, privilege, events):
        self._model = model
        self._privilege = privilege
        self._events = events
        self._last = {}   # sender -> (command code, request id, acknowledge)
        self.counts = {}

    def answer(self, command, sender):
        """The acknowledge of a control command (also for one that needs none)."""
        self.counts[command.name] = self.counts.get(command.name, 0) + 1
        previous = self._last.get(sender)
        if previous is not None and previous[:2] == (command.code, command.req_id):
            self._events.emit("retransmission", sender="%s:%d" % sender, command=command.name,
                              req_id=command.req_id)
            return previous[2]
        ack = self._execute(command, sender)
        if len(self._last) >= MAX_CACHED_SENDERS and sender not in self._last:
            self._last.pop(next(iter(self._last)))
        self._last[sender] = (command.code, command.req_id, ack)
        return ack

    def _execute(self, command, sender):
        handlers = {
            gp.READREG_CMD: self._read_registers,
            gp.WRITEREG_CMD: self._write_registers,
            gp.READMEM_CMD: self._read_memory,
            gp.WRITEMEM_CMD: self._write_memory,
        }
        handler = handlers.get(command.code)
        ack_code = gp.ack_code_of(command.code)
        if handler is None:
            return gp.build_ack(gp.STATUS_NOT_IMPLEMENTED, ack_code, command.req_id)
        # Request id 0 is never sent by an application: the header is invalid.
        if not command.complete or command.req_id == 0:
            return gp.build_ack(gp.STATUS_INVALID_HEADER, ack_code, command.req_id)
        status, payload = handler(command.payload, sender)
        return gp.build_ack(status, ack_code, command.req_id, payload)

    def _read_registers(self, payload, sender):
        if not payload or len(payload) % 4 or len(payload) // 4 > MAX_READREG_ADDRESSES:
            return gp.STATUS_INVALID_PARAMETER, b""
        if not self._privilege.may_read(sender):
            return gp.STATUS_ACCESS_DENIED, b""
        out = bytearray()
        for (address,) in struct.iter_unpack(">I", payload):
            status, value = self._model.read_register(address, sender)
            if status != gp.STATUS_SUCCESS:
                return status, bytes(out)
            out += struct.pack(">I", value)
        return gp.STATUS_SUCCESS, bytes(out)

    def _write_registers(self, payload, sender):
        if len(payload) % 8:
            return gp.STATUS_INVALID_PARAMETER, struct.pack(">HH", 0, 0)
        written = 0
        for address, value in struct.iter_unpack(">II", payload):
            if address not in CONTROL_REGISTERS and not self._privilege.may_write(sender):
                status = gp.STATUS_ACCESS_DENIED
            else:
                status = self._model.write_register(address, value, sender)
            if status != gp.STATUS_SUCCESS:
                self._events.emit("write_refused", sender="%s:%d" % sender, address="0x%08X" % address,
                                  name=self._model.name_of(address), value=value, status="0x%04X" % status)
                return status, struct.pack(">HH", 0, written)
            self._events.emit("register_written", sender="%s:%d" % sender, address="0x%08X" % address,
                              name=self._model.name_of(address), value=value,
                              stored=self._model.read_register(address, sender)[1])
            written += 1
        return gp.STATUS_SUCCESS, struct.pack(">HH", 0, written)

    def _read_memory(self, payload, sender):
        if len(payload) < 8:
            return gp.STATUS_INVALID_PARAMETER, payload[:4]
        address, count = struct.unpack_from(">I2xH", payload)
        head = struct.pack(">I", address)
        if count == 0 or gp.HEADER_SIZE + 4 + count > gp.MAX_DATAGRAM:
            return gp.STATUS_INVALID_PARAMETER, head
        if not self._privilege.may_read(sender):
            return gp.STATUS_ACCESS_DENIED, head
        status, data = self._model.read_memory(address, count, sender)
        return status, head + (data if status == gp.STATUS_SUCCESS else b"")

    def _write_memory(self, payload, sender):
        if len(payload) < 5:
            return gp.STATUS_INVALID_PARAMETER, struct.pack(">HH", 0, 0)
        address, = struct.unpack_from(">I", payload)
        data = payload[4:]
        if not self._privilege.may_write(sender):
            status, written = gp.STATUS_ACCESS_DENIED, 0
        else:
            status, written = self._model.write_memory(address, data, sender)
        fields = dict(sender="%s:%d" % sender, address="0x%08X" % address, name=self._model.name_of(address),
                      length=len(data), status="0x%04X" % status)
        if len(data) <= EVENT_DATA_LIMIT:
            fields["data_hex"] = data.hex()
        self._events.emit("memory_written" if status == gp.STATUS_SUCCESS else "write_refused", **fields)
        return status, struct.pack(">HH", 0, written)
