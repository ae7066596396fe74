"""Identity of one emulated camera: addresses, MAC, serial, ids, model and versions.

Every value has a default derived from the camera's IPv4 address, so that cameras started on
different addresses never share a MAC, a serial or an id.
"""

import dataclasses
import ipaddress

from device_type_names import model_text_of
from model_codes import device_type_of


@dataclasses.dataclass
class CameraIdentity:
    ip: str
    mac: str = ""
    serial: str = ""
    camera_id: str = ""           # manufacturer information text (main family) or device id (second family)
    model_code: int = 22
    firmware: str = "1.4.0.0_240315"
    algor_version: str = "2.3.1"
    netmask: str = ""
    gateway: str = ""
    manufacturer: str = "qzcamera emulator"
    model_name: str = ""
    user_name: str = ""
    rgb_encode_type: int = 0

    @property
    def device_type(self):
        return device_type_of(self.model_code)

    @property
    def mac_bytes(self):
        return mac_to_bytes(self.mac)

    @property
    def mac_high(self):
        return int.from_bytes(self.mac_bytes[:2], "big")

    @property
    def mac_low(self):
        return int.from_bytes(self.mac_bytes[2:], "big")

    @property
    def handle(self):
        return int.from_bytes(self.mac_bytes, "big")


def mac_to_bytes(text):
    """Six bytes of a MAC text written with ':' or '-' between the parts."""
    parts = text.replace("-", ":").split(":")
    if len(parts) != 6:
        raise ValueError("MAC address needs six parts: %r" % text)
    return bytes(int(part, 16) for part in parts)


def ip_to_int(text):
    return int(ipaddress.IPv4Address(text))


def int_to_ip(value):
    return str(ipaddress.IPv4Address(value & 0xFFFFFFFF))


def default_identity(ip, family="gige", **overrides):
    """Identity with every field not given in overrides derived from ip."""
    address = ipaddress.IPv4Address(ip)
    octets = address.packed
    number = int(address)
    values = dict(
        ip=str(address),
        mac="02:51:5a:%02x:%02x:%02x" % (octets[1], octets[2], octets[3]),
        serial="EMU%03d%03d%03d" % (octets[1], octets[2], octets[3]),
        netmask="255.0.0.0" if address.is_loopback else "255.255.255.0",
        gateway="%d.%d.%d.1" % (octets[0], octets[1], octets[2]),
    )
    if family == "varrik":
        values["camera_id"] = "VR%09d" % (number % 1000000000)
    else:
        values["camera_id"] = "QZEMU%011d" % number
    values.update({key: value for key, value in overrides.items() if value is not None})
    identity = CameraIdentity(**values)
    mac_to_bytes(identity.mac)  # refuse a malformed MAC early
    if not identity.model_name:
        identity.model_name = model_text_of(5001 if family == "varrik" else identity.device_type)
    return identity
