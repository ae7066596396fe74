"""The UDP update protocol of device type 4002 (camera port 8889): one reply per message.

  start      EF EF FE cmd(2 firmware, 6 parameter file) u32 length, u16 version, u32 checksum (big-endian)
  data       u16 block index, 960 bytes
  remainder  u16 block index = length div 960, then length mod 960 bytes
  end        EF EF FE 4 (firmware) or 8 (parameter file)
  reply      EF EF FE, the message's command byte (0 for data), code as byte 4 + 256 x byte 5

The camera recomputes the length and the byte-wise ones'-complement checksum from what it received and
refuses the end message when they differ from the start message. The scenario's "update" section
refuses or ignores chosen messages:
  {"refuse": {"start": 1, "data": {"index": 0, "code": 2}, "remain": 3, "end": 4},
   "silent": ["start", "data", "remain", "end"]}
"""

import struct

PORT = 8889
BLOCK = 960
MAGIC = b"\xEF\xEF\xFE"
STAGES = ("start", "data", "remain", "end")


class UpdateScenarioError(ValueError):
    pass


def checksum(data):
    total = 0
    for byte in data:
        total += byte
        while total > 0xFFFF:
            total = (total & 0xFFFF) + (total >> 16)
    return total


def _number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


class UpdateProtocol:
    def __init__(self, entry, events):
        entry = dict(entry or {})
        unknown = sorted(set(entry) - {"refuse", "silent"})
        if unknown:
            raise UpdateScenarioError("update: unknown key(s) %s" % ", ".join(unknown))
        self._refuse = {}
        for stage, rule in dict(entry.get("refuse", {})).items():
            if stage not in STAGES:
                raise UpdateScenarioError("update.refuse: unknown stage %r" % stage)
            self._refuse[stage] = rule if isinstance(rule, dict) else {"code": rule}
        self._silent = set(entry.get("silent", []))
        if self._silent - set(STAGES):
            raise UpdateScenarioError("update.silent: unknown stage(s)")
        self._events = events
        self._reset()

    def _reset(self):
        self._length = None
        self._checksum = None
        self._data = bytearray()
        self._next_index = 0

    def _code_for(self, stage, index=None):
        rule = self._refuse.get(stage)
        if rule is None:
            return 0
        if "index" in rule and _number(rule["index"]) != index:
            return 0
        return _number(rule.get("code", 1))

    @staticmethod
    def _reply(command, code):
        return MAGIC + bytes([command, code & 0xFF, (code >> 8) & 0xFF])

    def handle(self, data):
        """The reply to one datagram, or None for no reply."""
        if data[:3] == MAGIC and len(data) == 14 and data[3] in (2, 6):
            stage, command = "start", data[3]
            length, version, total = struct.unpack_from(">IHI", data, 4)
            self._reset()
            self._length, self._checksum = length, total
            self._events.emit("update_message", stage=stage, hex=data.hex(), length=length, version=version)
            code = self._code_for(stage)
        elif data[:3] == MAGIC and len(data) == 4 and data[3] in (4, 8):
            stage, command = "end", data[3]
            self._events.emit("update_message", stage=stage, hex=data.hex())
            code = self._code_for(stage)
            complete = (self._length is not None and len(self._data) == self._length
                        and checksum(self._data) == self._checksum)
            if code == 0 and not complete:
                code = 9
            self._events.emit("update_finished", accepted=code == 0, length=len(self._data),
                              checksum=checksum(self._data))
        elif len(data) >= 2 and self._length is not None:
            index, = struct.unpack_from(">H", data)
            payload = data[2:]
            stage = "data" if len(payload) == BLOCK else "remain"
            command = 0
            fields = dict(stage=stage, index=index, length=len(payload))
            if len(payload) <= 64:
                fields["hex"] = data.hex()
            self._events.emit("update_message", **fields)
            code = self._code_for(stage, index)
            if code == 0:
                if index != self._next_index:
                    code = 7
                else:
                    self._data += payload
                    self._next_index += 1
        else:
            return None
        if stage in self._silent:
            return None
        return self._reply(command, code)
