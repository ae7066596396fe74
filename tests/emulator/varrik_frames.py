"""The frame parts of an emulated second-family camera: a software trigger (5001) takes a frame at the
camera's rate, and the host pulls its parts over the command channel.

  5001       trigger: acknowledged at the next frame time of the camera's rate
  6003       depth: ack, continue, width x height float32, 1 + trigger + (v x width + u) / (width x height)
  6002       amplitude: ack, continue, width x height x channels bytes, (u + v + trigger) & 0xFF
  6101       raw: ack, continue, raw width x raw height bytes, (u ^ v) & 0xFF
  6107-6109  image information: ack, continue, 48 bytes (seconds at byte 4, nanoseconds at 8, a float at 12)
  6001       colour: a 4-byte length (no ack), then on "0" the JPEG file's bytes
Sizes are the camera's values 1021, 1022 (3-D), 1031 (amplitude channels), 1512, 1513 (raw).
The scenario's varrik section: "frame_rate": 20 (frames a second), "jpeg_file": a path,
"jpeg_length": a length announced instead of the file's own, "image_info": {"seconds": 12,
"nanoseconds": 345678000, "value": 1.5} (default: the capture time, 0.0).
"""

import struct
import threading
import time

INFO_BYTES = 48
FRAME_KEYS = ("frame_rate", "jpeg_file", "jpeg_length", "image_info")


def depth_bytes(width, height, trigger):
    n = width * height
    return struct.pack("<%df" % n, *(1.0 + trigger + i / float(n) for i in range(n)))


def amplitude_bytes(width, height, channels, trigger):
    return bytes(((u + v + trigger) & 0xFF) for v in range(height) for u in range(width) for _ in range(channels))


def raw_bytes(width, height):
    return bytes(((u ^ v) & 0xFF) for v in range(height) for u in range(width))


class VarrikFrames:
    def __init__(self, section, values, events):
        section = dict(section or {})
        self.values = values
        self._events = events
        self.rate = float(section.get("frame_rate", 20))
        if self.rate <= 0:
            raise ValueError("varrik.frame_rate must be above 0")
        self.jpeg = b""
        if section.get("jpeg_file"):
            with open(section["jpeg_file"], "rb") as f:
                self.jpeg = f.read()
        self.jpeg_length = section.get("jpeg_length")
        info = section.get("image_info")
        self.info = None if info is None else dict(info)
        self._lock = threading.Lock()
        self.trigger = 0
        self.capture_time = time.time()
        self._start = time.monotonic()

    def install(self, handlers):
        handlers[5001] = self._trigger
        handlers[6003] = lambda ex, code: self._part(ex, code, self._depth)
        handlers[6002] = lambda ex, code: self._part(ex, code, self._amplitude)
        handlers[6101] = lambda ex, code: self._part(ex, code, self._raw)
        for code in (6107, 6108, 6109):
            handlers[code] = lambda ex, code: self._part(ex, code, self._info)
        handlers[6001] = self._colour

    def _size(self, wid, hid):
        return max(0, int(self.values.get(wid) or 0)), max(0, int(self.values.get(hid) or 0))

    def _trigger(self, exchange, code):
        period = 1.0 / self.rate
        elapsed = time.monotonic() - self._start
        wait = period - (elapsed % period)
        time.sleep(wait)
        with self._lock:
            self.trigger += 1
            self.capture_time = time.time()
            trigger = self.trigger
        self._events.emit("frame_taken", trigger=trigger)
        exchange.ack()

    def _part(self, exchange, code, make):
        if not exchange.ack() or not exchange.expect_continue():
            return
        exchange.answer(make())
        self._events.emit("part_sent", code=code, trigger=self.trigger)

    def _depth(self):
        width, height = self._size(1021, 1022)
        return depth_bytes(width, height, self.trigger)

    def _amplitude(self):
        width, height = self._size(1021, 1022)
        channels = max(1, int(self.values.get(1031) or 1))
        return amplitude_bytes(width, height, channels, self.trigger)

    def _raw(self):
        width, height = self._size(1512, 1513)
        return raw_bytes(width, height)

    def _info(self):
        if self.info is not None:
            seconds, nanos = int(self.info.get("seconds", 0)), int(self.info.get("nanoseconds", 0))
            value = float(self.info.get("value", 0.0))
        else:
            seconds, nanos, value = int(self.capture_time), int((self.capture_time % 1) * 1e9), 0.0
        block = bytearray(INFO_BYTES)
        struct.pack_into("<IIf", block, 4, seconds, nanos, value)
        return bytes(block)

    def _colour(self, exchange, code):
        length = len(self.jpeg) if self.jpeg_length is None else int(self.jpeg_length)
        exchange.answer(struct.pack("<i", length))
        if length <= 0:
            return
        chunk = exchange.conn.chunk()
        if chunk != b"0":
            # The host gave up on the image: the chunk is its next command.
            exchange.conn.unread(chunk)
            self._events.emit("colour_abandoned", length=length)
            return
        exchange.answer(self.jpeg)
        self._events.emit("part_sent", code=code, trigger=self.trigger)
