"""GVSP streams of the emulated camera: started and stopped through START_STREAM_REG, sent from port 3959
to the host ports that the stream-channel registers name, at the frame rates of features 1510 (3-D) and
1511 (2-D), for the streams whose enable registers are set.

Every frame is one block: a leader (packet 0), payloads and a trailer. Headers use extended ids unless
the scenario asks for standard ones. Pixels are a known function of position and frame id:
value(x, y) = x + 7*y + 13*frameid, masked to the bits of the pixel format (16-bit samples
little-endian, 12-bit packed samples two in three bytes). Faults of the scenario's "stream" section
change chosen packets or frames: lose, repeat, reorder, resend (status 0x0100 copies), wrong_trailer,
leader_status, interference, zero_size, oversize, short, silence. With "jpeg_file" every JPEG 2-D frame carries that
file's bytes. With "avoidance" {"points": n, "boxes": m} the algorithm result of mode 4 is an obstacle
result of n 16-byte points and m 1,688-byte boxes (first word 0); its other bytes follow the pattern by
their offset in the payload.
"""

import random
import socket
import struct
import threading
import time

START_STREAM_REG = 0x10000000
NUM_OF_STREAM_CHANNELS = 0x00000904
CHANNEL_BASE = 0x00000D00
CHANNEL_STRIDE = 0x40
PORT_OFFSET, SIZE_OFFSET, IP_OFFSET = 0x00, 0x04, 0x18
SOURCE_PORT = 3959
DEFAULT_SIZE_ANSWER = 1500          # a packet size the host's default receive buffer takes
IP_UDP_HEADERS = 28
EXTENDED_HEADER, STANDARD_HEADER = 20, 8
FORMAT_LEADER, FORMAT_TRAILER, FORMAT_PAYLOAD = 1, 2, 3
STATUS_RESEND = 0x0100
ENCODED_PREFIX = 8

MONO8, MONO8S = 0x01080001, 0x01080002
MONO12, MONO16 = 0x01100005, 0x01100007
MONO12_PACKED, MONO12P = 0x010C0006, 0x010C0047
PIXEL_FORMATS = (MONO8, MONO8S, MONO12, MONO16, MONO12_PACKED, MONO12P)

# Stream name -> (enable register, image type, width feature register, height feature register, group).
STREAMS = {
    "depth": (0x10000024, 1, 0x10002004, 0x10002008, "3d"),
    "amp": (0x10000020, 2, 0x10002004, 0x10002008, "3d"),
    "raw": (0x1000001C, 3, 0x1000200C, 0x10002010, "3d"),
    "rgb": (0x10000028, 4, 0x10001004, 0x10001008, "2d"),
    "dtof": (0x100030CC, 7, 0x10003020 - 4, 0x10003020, "3d"),
    "algorithm": (0x1000005C, 5, None, None, "3d"),
}
ORDER = ("depth", "amp", "raw", "dtof", "algorithm", "rgb")
FPS_REGISTERS = {"3d": 0x1000202C, "2d": 0x1000102C}
RGB_ENCODE_REG = 0x10000058
# Channel of each stream on a camera with two or more stream channels (one channel: all on 0).
MULTI_CHANNEL = {"amp": 0, "raw": 0, "depth": 1, "rgb": 2, "algorithm": 3, "dtof": 0}
# Payload type of the algorithm result by algorithm mode.
ALGORITHM_PAYLOAD = {2: 0x8003, 3: 0x8004, 4: 0x8005}
ALGORITHM_BYTES = 1024
AVOIDANCE_POINT_BYTES, AVOIDANCE_BOX_BYTES, AVOIDANCE_TAIL_BYTES = 16, 1688, 4096

FAULT_ACTIONS = ("lose", "repeat", "reorder", "resend", "wrong_trailer", "leader_status", "interference",
                 "zero_size", "oversize", "short", "silence")
STREAM_KEYS = ("size_answer", "formats", "standard_ids", "frames", "faults", "silent", "jpeg_file", "avoidance")
FAULT_KEYS = ("action", "stream", "frames", "packets", "status", "bytes", "rate", "seed")


class StreamScenarioError(ValueError):
    pass


def _number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


class StreamSettings:
    """The scenario's "stream" section, checked."""

    def __init__(self, entry=None):
        entry = dict(entry or {})
        unknown = sorted(set(entry) - set(STREAM_KEYS))
        if unknown:
            raise StreamScenarioError("stream: unknown key(s) %s" % ", ".join(unknown))
        self.size_answer = None if entry.get("size_answer") is None else _number(entry["size_answer"])
        self.formats = {"depth": MONO12, "amp": MONO12, "raw": MONO12, "dtof": MONO16, "rgb": MONO8}
        for name, value in dict(entry.get("formats", {})).items():
            if name not in self.formats or _number(value) not in PIXEL_FORMATS:
                raise StreamScenarioError("stream.formats: %s=%r not supported" % (name, value))
            self.formats[name] = _number(value)
        self.standard_ids = bool(entry.get("standard_ids", False))
        self.frames = None if entry.get("frames") is None else _number(entry["frames"])
        self.silent = bool(entry.get("silent", False))
        # The bytes of every JPEG 2-D frame (encode type 4), read once; None: a generated JPEG-like frame.
        self.jpeg = None
        if entry.get("jpeg_file") is not None:
            try:
                with open(entry["jpeg_file"], "rb") as f:
                    self.jpeg = f.read()
            except OSError as error:
                raise StreamScenarioError("stream.jpeg_file: %s" % error)
        self.avoidance = None
        if entry.get("avoidance") is not None:
            avoidance = entry["avoidance"]
            if not isinstance(avoidance, dict) or sorted(set(avoidance) - {"points", "boxes"}):
                raise StreamScenarioError("stream.avoidance: give points and boxes")
            self.avoidance = (_number(avoidance.get("points", 0)), _number(avoidance.get("boxes", 0)))
        self.faults = []
        for index, fault in enumerate(entry.get("faults", [])):
            unknown = sorted(set(fault) - set(FAULT_KEYS))
            if unknown or fault.get("action") not in FAULT_ACTIONS:
                raise StreamScenarioError("stream.faults[%d]: bad rule %r" % (index, fault))
            stream = fault.get("stream", "any")
            if stream != "any" and stream not in STREAMS:
                raise StreamScenarioError("stream.faults[%d]: unknown stream %r" % (index, stream))
            frames = fault.get("frames")
            if frames is None:
                chosen = lambda frameid: True   # noqa: E731
            elif isinstance(frames, dict):
                low, high = _number(frames.get("from", 0)), _number(frames.get("to", 2 ** 32))
                chosen = lambda frameid, low=low, high=high: low <= frameid <= high   # noqa: E731
            else:
                ids = frozenset(_number(f) for f in frames)
                chosen = lambda frameid, ids=ids: frameid in ids   # noqa: E731
            rate = float(fault.get("rate", 0))
            if not 0 <= rate <= 1 or (rate and fault["action"] != "reorder"):
                raise StreamScenarioError("stream.faults[%d]: rate %r (0 to 1, reorder only)" % (index, rate))
            self.faults.append({
                "action": fault["action"], "stream": stream, "frames": chosen,
                "rate": rate, "random": random.Random(_number(fault.get("seed", 0))),
                "packets": tuple(_number(p) for p in fault.get("packets", ())),
                "status": _number(fault.get("status", 0x8001)), "bytes": _number(fault.get("bytes", 7)),
            })

    def faults_for(self, stream, frameid):
        return [f for f in self.faults if f["stream"] in ("any", stream) and f["frames"](frameid)]


class Pattern:
    """Rows of the pixel pattern cut from one precomputed sequence per format (fast enough for 30 fps)."""

    def __init__(self):
        self._sequences = {}

    def _sequence(self, pixel_format, width):
        key = (pixel_format, width)
        if key not in self._sequences:
            if pixel_format in (MONO8, MONO8S):
                period = 256
                data = bytes(i & 0xFF for i in range(period + width))
            elif pixel_format in (MONO12, MONO16):
                period = 4096 if pixel_format == MONO12 else 65536
                data = struct.pack("<%dH" % (period + width), *[i % period for i in range(period + width)])
            else:
                period = 4096
                data = (self._packed(pixel_format, period + width + 2, 0),
                        self._packed(pixel_format, period + width + 2, 1))
            self._sequences[key] = (period, data)
        return self._sequences[key]

    @staticmethod
    def _packed(pixel_format, count, first):
        out = bytearray()
        for i in range(first, first + count - 1, 2):
            a, b = i % 4096, (i + 1) % 4096
            if pixel_format == MONO12_PACKED:
                out += bytes((a >> 4, ((b & 0xF) << 4) | (a & 0xF), b >> 4))
            else:
                out += bytes((a & 0xFF, ((b & 0xF) << 4) | (a >> 8), b >> 4))
        return bytes(out)

    def frame(self, pixel_format, width, height, frameid):
        period, data = self._sequence(pixel_format, width)
        rows = []
        for y in range(height):
            start = (7 * y + 13 * frameid) % period
            if pixel_format in (MONO8, MONO8S):
                rows.append(data[start:start + width])
            elif pixel_format in (MONO12, MONO16):
                rows.append(data[2 * start:2 * (start + width)])
            else:
                seq = data[start % 2]
                first = 3 * (start // 2)
                rows.append(seq[first:first + 3 * (width // 2)])
        return b"".join(rows)


def header(fmt, block, packet, status=0, standard=False):
    if standard:
        return struct.pack(">HHI", status, block & 0xFFFF, (fmt << 24) | (packet & 0xFFFFFF))
    return struct.pack(">HHBBHQI", status, 0, 0x80 | fmt, 0, 0, block, packet)


def image_leader(image_type, payload_type, now, pixel_format, width, height, frameid, interference):
    seconds, nanoseconds = int(now), int((now % 1) * 1e9)
    return struct.pack(">HHIIIIIII4x", image_type, payload_type, seconds, nanoseconds, pixel_format, width,
                       height, frameid, interference)


def jpeg_leader(payload_type, now, size, frameid):
    return struct.pack(">HHIIQI8x", 0, payload_type, int(now), int((now % 1) * 1e9), size, frameid)


def encoded_leader(payload_type, size):
    return struct.pack(">HHQ28x", 0, payload_type, size)


def algorithm_leader(payload_type, now, size):
    return struct.pack(">HHIII16x", 0, payload_type, int(now), int((now % 1) * 1e9), size)


def avoidance_result(points, boxes, frameid):
    """The mode-4 obstacle result: first word 0, 16-byte header, n, n points, m, m boxes, the tail
    (counts little-endian); every other byte is (offset + 13*frameid) & 0xFF."""
    size = 28 + AVOIDANCE_POINT_BYTES * points + AVOIDANCE_BOX_BYTES * boxes + AVOIDANCE_TAIL_BYTES
    data = bytearray((offset + 13 * frameid) & 0xFF for offset in range(size))
    struct.pack_into("<I", data, 0, 0)
    struct.pack_into("<I", data, 20, points)
    struct.pack_into("<I", data, 24 + AVOIDANCE_POINT_BYTES * points, boxes)
    return bytes(data)


def trailer(payload_type, height):
    return struct.pack(">HHI", 0, payload_type, height)


class GvspStreamer:
    """Sends the camera's streams on a thread of its own while START_STREAM_REG is 1."""

    def __init__(self, camera_ip, model, settings, events):
        self._ip = camera_ip   # the address, or a callable that gives the current one
        self.model = model
        self.settings = settings
        self.events = events
        self.pattern = Pattern()
        self._thread = None
        self._stop = threading.Event()
        self._lock = threading.Lock()   # guards _thread and the counts
        self.sent = {}                  # stream -> frames sent
        self.packets = 0

    # ---- register hooks -----------------------------------------------------------------------

    def install(self, registers):
        registers[START_STREAM_REG].write_hook = self.write_start
        channel = 0
        while CHANNEL_BASE + CHANNEL_STRIDE * channel + SIZE_OFFSET in registers:
            registers[CHANNEL_BASE + CHANNEL_STRIDE * channel + SIZE_OFFSET].write_hook = self.write_size
            channel += 1

    def write_start(self, register, value, sender):
        register.value = value
        if value == 1:
            self.start()
        else:
            self.stop()
        return 0

    def write_size(self, register, value, sender):
        """The camera answers the packet size it will use: at most 1500 unless the scenario says."""
        answer = self.settings.size_answer
        register.value = answer if answer is not None else min(value, DEFAULT_SIZE_ANSWER)
        return 0

    # ---- thread -------------------------------------------------------------------------------

    def start(self):
        with self._lock:
            if self._thread is not None:
                return
            self._stop.clear()
            self._thread = threading.Thread(target=self._run, name="gvsp-stream", daemon=True)
            self._thread.start()
        self.events.emit("stream_started")

    def stop(self):
        with self._lock:
            thread, self._thread = self._thread, None
            self._stop.set()
        if thread is not None and thread is not threading.current_thread():
            thread.join()
            self.events.emit("stream_stopped", frames=dict(self.sent), packets=self.packets)

    def _reg(self, address):
        return self.model.registers[address].value

    def _destination(self, stream):
        channels = self._reg(NUM_OF_STREAM_CHANNELS)
        channel = 0 if channels <= 1 else MULTI_CHANNEL[stream]
        base = CHANNEL_BASE + CHANNEL_STRIDE * channel
        port = self._reg(base + PORT_OFFSET)
        ip = self._reg(base + IP_OFFSET)
        if port == 0 or ip == 0:
            return None, 0
        return (socket.inet_ntoa(struct.pack(">I", ip)), port), self._reg(base + SIZE_OFFSET)

    def _enabled(self, stream):
        return self._reg(STREAMS[stream][0]) != 0

    def _run(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
        try:
            sock.bind((self._ip() if callable(self._ip) else self._ip, SOURCE_PORT))
        except OSError as error:
            self.events.emit("stream_failed", error=str(error))
            sock.close()
            return
        due = {"3d": time.monotonic(), "2d": time.monotonic()}
        frameid = {"3d": 0, "2d": 0}
        block = {}
        try:
            while not self._stop.is_set():
                now = time.monotonic()
                for group in ("3d", "2d"):
                    if now < due[group]:
                        continue
                    fps = max(1, self._reg(FPS_REGISTERS[group]))
                    due[group] = max(due[group] + 1.0 / fps, now - 1.0)
                    frameid[group] += 1
                    if self.settings.frames is not None and frameid[group] > self.settings.frames:
                        continue
                    for stream in ORDER:
                        if STREAMS[stream][4] == group and self._enabled(stream):
                            self._send_frame(sock, stream, frameid[group], block)
                wait = min(due.values()) - time.monotonic()
                if wait > 0:
                    self._stop.wait(min(wait, 0.05))
        finally:
            sock.close()

    # ---- frames -------------------------------------------------------------------------------

    def _frame_parts(self, stream, frameid, now, faults):
        """(payload type, leader body, data, prefix, trailer height)."""
        _, image_type, width_reg, height_reg, _ = STREAMS[stream]
        if stream == "algorithm":
            mode = self._reg(STREAMS[stream][0])
            payload_type = ALGORITHM_PAYLOAD.get(mode, 0x8002)
            if mode == 4 and self.settings.avoidance is not None:
                data = avoidance_result(*self.settings.avoidance, frameid)
            else:
                data = self.pattern.frame(MONO8, ALGORITHM_BYTES, 1, frameid)
            return payload_type, algorithm_leader(payload_type, now, len(data)), data, b"", 0
        width, height = self.model.read_register(width_reg)[1], self.model.read_register(height_reg)[1]
        if stream == "rgb":
            encode = self._reg(RGB_ENCODE_REG)
            if encode == 4:
                if self.settings.jpeg is not None:
                    data = self.settings.jpeg
                    return 0x0006, jpeg_leader(0x0006, now, len(data), frameid), data, b"", 0
                body = self.pattern.frame(MONO8, width, max(1, height // 8), frameid).replace(b"\xff\xd9", b"\xff\x00")
                data = b"\xff\xd8" + body + b"\xff\xd9" + b"\0\0\0"
                return 0x0006, jpeg_leader(0x0006, now, len(data), frameid), data, b"", 0
            if encode in (1, 2, 3):
                data = self.pattern.frame(MONO8, width, max(1, height // 8), frameid)
                prefix = struct.pack(">II", int(now), int((now % 1) * 1e9))
                return 0x0008, encoded_leader(0x0008, len(data)), data, prefix, 0
        pixel_format = self.settings.formats[stream]
        data = self.pattern.frame(pixel_format, width, height, frameid)
        interference = 1 if any(f["action"] == "interference" for f in faults) else 0
        # zero_size: the leader announces a 0 x 0 image; the payloads carry the frame all the same.
        shown_width, shown_height = (0, 0) if any(f["action"] == "zero_size" for f in faults) else (width, height)
        return 0x0001, image_leader(image_type, 0x0001, now, pixel_format, shown_width, shown_height, frameid,
                                    interference), data, b"", height

    def _send_frame(self, sock, stream, frameid, block):
        destination, size = self._destination(stream)
        if destination is None:
            return
        faults = self.settings.faults_for(stream, frameid)
        actions = {f["action"]: f for f in faults}
        if self.settings.silent or "silence" in actions:
            return
        now = time.time()
        payload_type, leader_body, data, prefix, height = self._frame_parts(stream, frameid, now, faults)
        standard = self.settings.standard_ids
        h = STANDARD_HEADER if standard else EXTENDED_HEADER
        per_packet = size - IP_UDP_HEADERS - h - len(prefix)
        if per_packet <= 0:
            return
        block[stream] = block.get(stream, 0) + 1
        b = block[stream]
        leader_status = actions["leader_status"]["status"] if "leader_status" in actions else 0
        packets = [(0, header(FORMAT_LEADER, b, 0, leader_status, standard) + leader_body)]
        for n, at in enumerate(range(0, len(data), per_packet), start=1):
            packets.append((n, header(FORMAT_PAYLOAD, b, n, 0, standard) + prefix + data[at:at + per_packet]))
        end_type = payload_type ^ 0x0007 if "wrong_trailer" in actions else payload_type
        packets.append((len(packets), header(FORMAT_TRAILER, b, len(packets), 0, standard) + trailer(end_type, height)))
        packets = self._apply(packets, faults, size)
        for _, datagram in packets:
            try:
                sock.sendto(datagram, destination)
            except OSError as error:
                self.events.emit("stream_send_failed", error=str(error))
                return
        with self._lock:
            self.sent[stream] = self.sent.get(stream, 0) + 1
            self.packets += len(packets)
        self.events.emit("frame_sent", stream=stream, frameid=frameid, block=b, packets=len(packets),
                         bytes=len(data))

    @staticmethod
    def _apply(packets, faults, size):
        for fault in faults:
            chosen = set(fault["packets"])
            action = fault["action"]
            if action == "lose":
                packets = [p for p in packets if p[0] not in chosen]
            elif action == "repeat":
                packets = [q for p in packets for q in ([p, p] if p[0] in chosen else [p])]
            elif action == "reorder" and fault["rate"]:
                # Each datagram of the frame goes after its successor with the rule's probability.
                draw = fault["random"]
                i = 0
                while i + 1 < len(packets):
                    if draw.random() < fault["rate"]:
                        packets[i], packets[i + 1] = packets[i + 1], packets[i]
                        i += 1
                    i += 1
            elif action == "reorder":
                ids = [p[0] for p in packets]
                for first in sorted(chosen):
                    if first in ids and first + 1 in ids:
                        i = ids.index(first)
                        packets[i], packets[i + 1] = packets[i + 1], packets[i]
                        ids[i], ids[i + 1] = ids[i + 1], ids[i]
            elif action == "resend":
                extra = []
                for pid, datagram in packets:
                    extra.append((pid, datagram))
                    if pid in chosen:
                        extra.append((pid, struct.pack(">H", STATUS_RESEND) + datagram[2:]))
                packets = extra
            elif action == "oversize":
                packets = packets[:1] + [(-1, b"\0" * (size - IP_UDP_HEADERS + 1))] + packets[1:]
            elif action == "short":
                packets = packets[:1] + [(-1, b"\0" * fault["bytes"])] + packets[1:]
        return packets
