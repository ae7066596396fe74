"""Feature values of an emulated second-family camera, by feature id, as the bytes of the wire.

The id's thousand tells the type: 1000-1999 int (4 bytes, signed, little-endian), 2000-2999 float
(4 bytes, IEEE single), 3000-3999 bool (1 byte), 4000-4999 text (64 bytes; the two JSON texts 4004 and
4109 3072 bytes). An id never written reads as zero.
"""

import struct
import threading

TEXT_BYTES = 64
JSON_TEXT_BYTES = 3072
JSON_TEXT_IDS = (4004, 4109)
# The filter text is written as 4004 and read back as either id.
MIRRORS = {4004: 4109, 4109: 4004}

# Start values of the camera (the scenario's "values" are laid over them).
DEFAULTS = {
    1001: 10000, 1005: 10, 1011: 200, 1012: 5000, 1013: 5, 1017: 8, 1021: 640, 1022: 480, 1025: 0,
    1026: 5, 1031: 1, 1035: 0, 1041: 640, 1042: 480, 1046: 3, 1047: 0, 1065: 0, 1069: 1, 1512: 640,
    1513: 480,
    2008: 0.5,
    3002: True, 3003: True, 3004: False, 3011: False,
}


def value_length(feature):
    if 1000 <= feature < 3000:
        return 4
    if 3000 <= feature < 4000:
        return 1
    if feature in JSON_TEXT_IDS:
        return JSON_TEXT_BYTES
    return TEXT_BYTES


def encode_value(feature, value):
    if 1000 <= feature < 2000:
        return struct.pack("<i", int(value))
    if 2000 <= feature < 3000:
        return struct.pack("<f", float(value))
    if 3000 <= feature < 4000:
        return bytes([1 if value else 0])
    if isinstance(value, dict) and set(value) == {"hex"}:
        data = bytes.fromhex(value["hex"])
    else:
        data = value.encode("utf-8") if isinstance(value, str) else bytes(value)
    return data[:value_length(feature)].ljust(value_length(feature), b"\0")


def decode_value(feature, data):
    if 1000 <= feature < 2000:
        return struct.unpack("<i", data)[0]
    if 2000 <= feature < 3000:
        return struct.unpack("<f", data)[0]
    if 3000 <= feature < 4000:
        return data[0] != 0
    return bytes(data)


class VarrikValues:
    def __init__(self, overrides=None):
        self._lock = threading.Lock()   # the serving threads of several connections share the values
        self._bytes = {}
        for feature, value in DEFAULTS.items():
            self._bytes[feature] = encode_value(feature, value)
        for key, value in dict(overrides or {}).items():
            feature = int(key)
            self._bytes[feature] = encode_value(feature, value)

    def get_bytes(self, feature):
        with self._lock:
            data = self._bytes.get(feature)
        return data if data is not None else bytes(value_length(feature))

    def set_bytes(self, feature, data):
        with self._lock:
            self._bytes[feature] = bytes(data)
            if feature in MIRRORS:
                self._bytes[MIRRORS[feature]] = bytes(data)

    def has(self, feature):
        with self._lock:
            return feature in self._bytes

    def get(self, feature):
        return decode_value(feature, self.get_bytes(feature))

    def set(self, feature, value):
        self.set_bytes(feature, encode_value(feature, value))
