"""The private single-frame protocol: after the host writes 2 to 0x1000708C, 1 to 0x1000001C, its port
to 0x0E40 and its address to 0x0E58 (in that order), the camera sends one frame to that address: a
leader, then one datagram per sub-frame. Every datagram starts with the 36-byte little-endian head
  u16 0xEB90, u8 -, u8 packet_type (1 leader), u16 -, u16 packetid, u32 FrameID, u32 SubFrameID,
  u32 TotalSubFrames, u32 FrameSize, u32 Width, u32 Height, u32 Format
and a sub-frame's payload (FrameSize bytes, each the byte (SubFrameID + 1) & 0xFF; 0xEE in datagrams
from another address) follows it.

The scenario's "pri_frame" section:
  {"frame_id": 7, "total": 3, "size": 1000, "order": [2, 0, 1],
   "before": [PACKET, ...],   datagrams sent between the leader and the sub-frames:
                              {"frame_id": 8, "sub": 0} a sub-frame of another frame id,
                              {"sub": 3} an out-of-range id, {"bytes": 7} a datagram of that length (short, or oversize),
                              {"header": "0x1234", "sub": 0} a foreign head,
                              {"sub": 0, "foreign_sender": true} from another address,
                              {"leader": true} the leader again,
                              {"sub": 0, "leader": false, "first": true} before the leader
   "duplicate": [0],          sub-frames sent twice
   "silence": "leader"|"after_leader"|null}
"""

import socket
import struct
import threading

PRI_CTRL_REG = 0x1000708C
GRAY_REG = 0x1000001C
PORT_REG = 0x00000E40
IP_REG = 0x00000E58
HEADER = 0xEB90
SECTION_KEYS = ("frame_id", "total", "size", "order", "before", "duplicate", "silence", "width", "height",
                "format")
PACKET_KEYS = ("frame_id", "sub", "bytes", "header", "foreign_sender", "first", "size", "leader")


class PriScenarioError(ValueError):
    pass


def _number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


def foreign_address(ip):
    """Another loopback address beside the camera's, for datagrams from a stranger."""
    parts = ip.split(".")
    parts[3] = str(int(parts[3]) % 254 + 1)
    return ".".join(parts)


class PrivateFrame:
    def __init__(self, camera_ip, model, entry, events):
        entry = dict(entry or {})
        unknown = sorted(set(entry) - set(SECTION_KEYS))
        if unknown:
            raise PriScenarioError("pri_frame: unknown key(s) %s" % ", ".join(unknown))
        for packet in entry.get("before", []):
            if set(packet) - set(PACKET_KEYS):
                raise PriScenarioError("pri_frame.before: bad packet %r" % packet)
        self._ip = camera_ip
        self._model = model
        self._events = events
        self.frame_id = _number(entry.get("frame_id", 7))
        self.total = _number(entry.get("total", 3))
        self.size = _number(entry.get("size", 1000))
        self.order = [_number(i) for i in entry.get("order", range(self.total))]
        self.before = list(entry.get("before", []))
        self.duplicate = {_number(i) for i in entry.get("duplicate", [])}
        self.silence = entry.get("silence")
        self.width = _number(entry.get("width", 40))
        self.height = _number(entry.get("height", 25))
        self.format = _number(entry.get("format", 0x01080001))
        self._writes = []
        self._threads = []

    def install(self, registers):
        for address in (PRI_CTRL_REG, GRAY_REG, PORT_REG, IP_REG):
            registers[address].write_hook = self._written

    def _written(self, register, value, sender):
        register.value = value
        self._writes = (self._writes + [(register.address, value)])[-4:]
        wanted = [PRI_CTRL_REG, GRAY_REG, PORT_REG, IP_REG]
        if [a for a, _ in self._writes] == wanted and self._writes[0][1] == 2 and self._writes[1][1] == 1:
            port = self._writes[2][1] & 0xFFFF
            ip = socket.inet_ntoa(struct.pack(">I", self._writes[3][1]))
            self._writes = []
            thread = threading.Thread(target=self._send, args=((ip, port),), name="pri-frame", daemon=True)
            self._threads = [t for t in self._threads if t.is_alive()] + [thread]
            thread.start()
        return 0

    def stop(self):
        for thread in self._threads:
            thread.join(5)

    def _packet(self, packet_type, frame_id, sub, packetid, header=HEADER, size=None, fill=None):
        head = struct.pack("<HBBHHIIIIIII", header, 0, packet_type, 0, packetid, frame_id, sub, self.total,
                           self.size, self.width, self.height, self.format)
        if packet_type == 1:
            return head
        return head + bytes([(sub + 1) & 0xFF if fill is None else fill]) * (self.size if size is None else size)

    def _extra(self, packet, packetid):
        if packet.get("leader"):
            return self._packet(1, self.frame_id, 0, packetid)
        if "bytes" in packet:
            data = self._packet(2, self.frame_id, 0, packetid, size=max(0, _number(packet["bytes"]) - 36))
            return data[:_number(packet["bytes"])]
        return self._packet(2, _number(packet.get("frame_id", self.frame_id)), _number(packet.get("sub", 0)),
                            packetid, _number(packet.get("header", HEADER)),
                            None if "size" not in packet else _number(packet["size"]),
                            0xEE if packet.get("foreign_sender") else None)

    def _send(self, destination):
        own = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            own.bind((self._ip(), 0))
            try:
                stranger.bind((foreign_address(self._ip()), 0))
            except OSError:
                stranger.close()
                stranger = None
            packetid = 0
            sent = []

            def send(data, foreign=False):
                nonlocal packetid
                (stranger if foreign and stranger is not None else own).sendto(data, destination)
                packetid += 1
                sent.append(len(data))

            for packet in self.before:
                if packet.get("first"):
                    send(self._extra(packet, packetid), bool(packet.get("foreign_sender")))
            if self.silence == "leader":
                self._events.emit("pri_frame_sent", destination="%s:%d" % destination, datagrams=0)
                return
            send(self._packet(1, self.frame_id, 0, packetid))
            if self.silence != "after_leader":
                for packet in self.before:
                    if not packet.get("first"):
                        send(self._extra(packet, packetid), bool(packet.get("foreign_sender")))
                for sub in self.order:
                    send(self._packet(2, self.frame_id, sub, packetid))
                    if sub in self.duplicate:
                        send(self._packet(2, self.frame_id, sub, packetid))
            self._events.emit("pri_frame_sent", destination="%s:%d" % destination, datagrams=len(sent))
        finally:
            own.close()
            if stranger is not None:
                stranger.close()
