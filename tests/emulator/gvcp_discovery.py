"""Discovery and force-IP of the main camera family.

A camera answers a DISCOVERY command in one of two forms: the 256-byte DISCOVERY acknowledge, or
(older cameras) a register-image reply: eight 0xFF bytes and an image of the camera's registers
whose first 256 bytes travel with the two 16-bit halves of every 32-bit word exchanged. FORCEIP
gives the camera whose MAC it names a new address.
"""

import dataclasses
import ipaddress
import struct

import gvcp_packets as gp
from identity import int_to_ip, ip_to_int

DISCOVERY_ACK_SIZE = 256
FORCEIP_PAYLOAD_SIZE = 56
REGISTER_IMAGE_MARK = b"\xff" * 8
REGISTER_IMAGE_ACK = b"\xa5\xa5\xa5\xff"
REGISTER_IMAGE_SIZE = 512
EXTENSION_MARK = b"dycb"


def _text_field(text, width):
    data = text.encode("utf-8")[:width]
    return data + bytes(width - len(data))


def build_discovery_ack(identity, req_id, status=gp.STATUS_SUCCESS, ack_code=gp.DISCOVERY_ACK,
                        size=DISCOVERY_ACK_SIZE):
    """The DISCOVERY acknowledge; size other than 256 cuts or pads it (for drop tests)."""
    ack = bytearray(DISCOVERY_ACK_SIZE)
    struct.pack_into(">HHHH", ack, 0, status, ack_code, DISCOVERY_ACK_SIZE - gp.HEADER_SIZE, req_id)
    struct.pack_into(">HH", ack, 8, 2, 0)                      # GigE Vision version 2.0
    struct.pack_into(">I", ack, 12, 0x80000001)                # big-endian device, UTF-8 texts
    struct.pack_into(">HI", ack, 18, identity.mac_high, identity.mac_low)
    struct.pack_into(">II", ack, 24, 0x00000007, 0x00000005)   # IP configurations: supported, current
    struct.pack_into(">II", ack, 32, identity.model_code, identity.rgb_encode_type)
    struct.pack_into(">I", ack, 44, ip_to_int(identity.ip))
    struct.pack_into(">I", ack, 60, ip_to_int(identity.netmask))
    struct.pack_into(">I", ack, 76, ip_to_int(identity.gateway))
    ack[80:112] = _text_field(identity.manufacturer, 32)
    ack[112:144] = _text_field(identity.model_name, 32)
    ack[144:176] = _text_field(identity.firmware, 32)
    ack[176:224] = _text_field(identity.camera_id, 48)
    ack[224:240] = _text_field(identity.serial, 16)
    ack[240:256] = _text_field(identity.user_name, 16)
    if size <= DISCOVERY_ACK_SIZE:
        return bytes(ack[:size])
    return bytes(ack) + bytes(size - DISCOVERY_ACK_SIZE)


def default_image_id(identity):
    """Register-image identifier: digit 4 '2' (a Q5, a type the SDK opens), then legacy code, firmware
    and handle digits."""
    return "515a20010102%04x" % (ip_to_int(identity.ip) & 0xFFFF)


def exchange_halves(image):
    """Exchange the 16-bit halves of each 32-bit word of the first 256 bytes (its own inverse)."""
    out = bytearray(image)
    for offset in range(0, min(256, len(out) - len(out) % 4), 4):
        out[offset:offset + 4] = out[offset + 2:offset + 4] + out[offset:offset + 2]
    return bytes(out)


def build_register_image(identity, port, image_id, calibration, image_values=None, ext=None):
    """The register image as the camera holds it (before the halves are exchanged for the wire).

    calibration: 42 floats (depth intrinsics, colour intrinsics, first six extrinsics).
    ext: optional extension block {"values": [16-bit ints, 3 per entry], "bytes": [3 per entry], "tail": hex}.
    """
    image = bytearray(REGISTER_IMAGE_SIZE)
    image[0:6] = identity.mac_bytes
    image[6:10] = ipaddress.IPv4Address(identity.ip).packed
    struct.pack_into(">H", image, 14, port)
    image[16:32] = _text_field(image_id, 16)
    image[32:48] = _text_field(identity.serial, 16)
    image[48:216] = struct.pack("<42f", *calibration)
    values = list(image_values) if image_values is not None else list(range(16))
    image[216:280] = struct.pack("<16i", *values)
    # The identifier bytes overlay the last of the sixteen values; the camera keeps both at these offsets.
    image[254:262] = bytes.fromhex(image_id)
    if ext is not None:
        ext_values = list(ext.get("values", []))
        ext_bytes = bytes(ext.get("bytes", []))
        if len(ext_values) % 3 or len(ext_bytes) % 3:
            raise ValueError("register-image extension lists need three items per entry")
        tail = bytes.fromhex(ext.get("tail", "")).ljust(24, b"\0")[:24]
        block = (EXTENSION_MARK + bytes((len(ext_values) // 3, len(ext_bytes) // 3))
                 + struct.pack(">%dh" % len(ext_values), *ext_values) + ext_bytes + tail)
        image[512:] = block
    return bytes(image)


def build_register_image_reply(image):
    return REGISTER_IMAGE_MARK + exchange_halves(image)


@dataclasses.dataclass
class ForceIp:
    mac_high: int
    mac_low: int
    ip: str
    netmask: str
    gateway: str


def parse_forceip(payload):
    """The settings of a FORCEIP command payload, or None when it is too short."""
    if len(payload) < FORCEIP_PAYLOAD_SIZE:
        return None
    mac_high, mac_low = struct.unpack_from(">HI", payload, 2)
    ip, = struct.unpack_from(">I", payload, 20)
    netmask, = struct.unpack_from(">I", payload, 36)
    gateway, = struct.unpack_from(">I", payload, 52)
    return ForceIp(mac_high, mac_low, int_to_ip(ip), int_to_ip(netmask), int_to_ip(gateway))


def build_forceip(mac_high, mac_low, ip, netmask, gateway, req_id, flags=gp.FLAG_ACK_REQUIRED):
    payload = bytearray(FORCEIP_PAYLOAD_SIZE)
    struct.pack_into(">HI", payload, 2, mac_high, mac_low)
    struct.pack_into(">I", payload, 20, ip_to_int(ip))
    struct.pack_into(">I", payload, 36, ip_to_int(netmask))
    struct.pack_into(">I", payload, 52, ip_to_int(gateway))
    return gp.build_command(gp.FORCEIP_CMD, req_id, bytes(payload), flags)


class GvcpDiscovery:
    """Answers DISCOVERY and FORCEIP for one camera."""

    def __init__(self, identity, port, settings, calibration, events, change_address):
        """port: callable giving the control port; settings: the scenario's discovery section;
        calibration: callable giving 42 floats; change_address(ip, netmask, gateway) gives None when
        the camera takes the address, else the reason why it cannot."""
        self._identity = identity
        self._port = port
        self._settings = settings
        self._calibration = calibration
        self._events = events
        self._change_address = change_address

    @property
    def form(self):
        return self._settings["form"]

    def image_id(self):
        return self._settings["image_id"] or default_image_id(self._identity)

    def answer_discovery(self, command, sender):
        settings = self._settings
        if settings["form"] == "register_image":
            image = build_register_image(self._identity, self._port(), self.image_id(), self._calibration(),
                                         settings["image_values"], settings["image_ext"])
            reply = build_register_image_reply(image)
        else:
            reply = build_discovery_ack(self._identity, command.req_id, settings["status"],
                                        settings["ack_code"], settings["length"])
        self._events.emit("discovery_answered", sender="%s:%d" % sender, req_id=command.req_id,
                          flags=command.flags, form=settings["form"])
        return reply

    def twin_identity(self):
        """The identity of the second device answering on this address (scenario discovery.twin), or
        None: same address and model, its own MAC (the last byte changed), serial and camera id."""
        twin = self._settings.get("twin")
        if twin is None:
            return None
        mac = self._identity.mac_bytes
        default_mac = ":".join("%02x" % b for b in mac[:5] + bytes([mac[5] ^ 0x01]))
        return dataclasses.replace(self._identity, mac=twin.get("mac", default_mac),
                                   serial=twin.get("serial", self._identity.serial + "T"),
                                   camera_id=twin.get("camera_id", self._identity.camera_id + "T"))

    def answer_discovery_twin(self, command, sender):
        """The twin's DISCOVERY acknowledge (plain form), or None without a twin."""
        twin = self.twin_identity()
        if twin is None:
            return None
        self._events.emit("discovery_answered", sender="%s:%d" % sender, req_id=command.req_id,
                          flags=command.flags, form="ack", twin=twin.camera_id)
        return build_discovery_ack(twin, command.req_id)

    def answer_forceip(self, command, sender):
        """The FORCEIP acknowledge, or None for a command that names another camera."""
        settings = parse_forceip(command.payload)
        identity = self._identity
        if settings is None or (settings.mac_high, settings.mac_low) != (identity.mac_high, identity.mac_low):
            self._events.emit("forceip_ignored", sender="%s:%d" % sender, req_id=command.req_id)
            return None
        self._events.emit("forceip_received", sender="%s:%d" % sender, req_id=command.req_id,
                          ip=settings.ip, netmask=settings.netmask, gateway=settings.gateway)
        if settings.ip != "0.0.0.0":
            problem = self._change_address(settings.ip, settings.netmask, settings.gateway)
            if problem is not None:
                self._events.emit("forceip_refused", sender="%s:%d" % sender, req_id=command.req_id,
                                  ip=settings.ip, reason=problem)
                return gp.build_ack(gp.STATUS_ERROR, gp.FORCEIP_ACK, command.req_id)
        return gp.build_ack(gp.STATUS_SUCCESS, gp.FORCEIP_ACK, command.req_id)
