"""The frame parts of an emulated second-family camera: a software trigger (5001) takes a frame at the
camera's rate, and the host pulls its parts over the command channel.

  5001       trigger: acknowledged at the next frame time of the camera's rate
  6003       depth: ack, continue, width x height float32, 1 + trigger + (v x width + u) / (width x height)
  6002       amplitude: ack, continue, width x height x channels bytes, (u + v + trigger) & 0xFF
  6101       raw: ack, continue, raw width x raw height bytes, (u ^ v) & 0xFF
  6107-6109  image information: ack, continue, 48 bytes (seconds at byte 4, nanoseconds at 8, a float at 12)
  6001       colour: a 4-byte length (no ack), then on "0" the JPEG file's bytes
  6008       algorithm image: ack, then datagrams from the camera's port 21000 to the host's port 21000
             (24-byte header, pieces of 1448 bytes), bytes (i + 31 x last address byte + trigger) & 0xFF
Sizes are the camera's values 1021, 1022 (3-D), 1031 (amplitude channels), 1512, 1513 (raw).
The scenario's varrik section: "frame_rate": 20 (frames a second), "jpeg_file": a path,
"jpeg_length": a length announced instead of the file's own, "image_info": {"seconds": 12,
"nanoseconds": 345678000, "value": 1.5} (default: the capture time, 0.0), "algo_image": {"bytes": 3000,
"form": "whole" | "lost" (piece 1 never sent) | "reordered" (last piece first) | "short" (a 20-byte
datagram first) | "bad" (a datagram of another header first) | "over_long" (a piece beyond the size)}.
"""

import socket
import struct
import threading
import time

INFO_BYTES = 48
FRAME_KEYS = ("frame_rate", "jpeg_file", "jpeg_length", "image_info", "algo_image")
ALGO_PORT = 21000
ALGO_PAYLOAD = 1448
ALGO_FORMS = ("whole", "lost", "reordered", "short", "bad", "over_long")


def algo_datagrams(image, form):
    """The datagrams of one algorithm image in the order they are sent."""
    count = max(1, (len(image) + ALGO_PAYLOAD - 1) // ALGO_PAYLOAD)

    def piece(order, payload, size=len(image), header=0xEB90):
        return struct.pack("<HHIIIHHI", header, 1, 0, size, 0, count, order, 0) + payload

    pieces = [piece(i, image[i * ALGO_PAYLOAD:(i + 1) * ALGO_PAYLOAD]) for i in range(count)]
    if form == "lost" and count > 1:
        del pieces[1]
    elif form == "reordered":
        pieces = pieces[-1:] + pieces[:-1]
    elif form == "short":
        pieces.insert(0, b"\x90\xeb" + bytes(18))
    elif form == "bad":
        pieces.insert(0, piece(0, image[:ALGO_PAYLOAD], header=0x1234))
    elif form == "over_long":
        pieces[-1] = piece(count - 1, bytes(ALGO_PAYLOAD))
    return pieces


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
        algo = dict(section.get("algo_image", {}))
        self.algo_bytes = int(algo.get("bytes", 3000))
        self.algo_form = algo.get("form", "whole")
        if self.algo_form not in ALGO_FORMS:
            raise ValueError("varrik.algo_image.form must be one of " + ", ".join(ALGO_FORMS))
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
        handlers[6008] = self._algorithm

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

    def _algorithm(self, exchange, code):
        if not exchange.ack():
            return
        host = exchange.conn.peer.rsplit(":", 1)[0]
        own = exchange.conn.sock.getsockname()[0]
        seed = int(own.rsplit(".", 1)[1]) * 31 + self.trigger
        image = bytes(((i + seed) & 0xFF) for i in range(self.algo_bytes))
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind((own, ALGO_PORT))
            for datagram in algo_datagrams(image, self.algo_form):
                sock.sendto(datagram, (host, ALGO_PORT))
        except OSError as error:
            self._events.emit("algo_image_failed", error=str(error))
            return
        finally:
            sock.close()
        self._events.emit("algo_image_sent", bytes=len(image), form=self.algo_form, trigger=self.trigger)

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
