"""Discovery and address change of the second camera family, on UDP port 8088.

A host probes with the five bytes "VRGET"; the camera answers with its 11-character device id
followed by its address and, in the usual form, "#" and its MAC text. "VRSET" followed by the first
11 characters of the device id and a new address text asks that camera to take the address; it
answers "0" to accept, or a text that gives the reason to refuse.
"""

import ipaddress
import re

PROBE = b"VRGET"
SET_PREFIX = b"VRSET"
ID_LENGTH = 11
ACCEPTED = b"0"
DOTTED_IPV4 = re.compile(r"^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$")


def build_probe_reply(camera_id, ip, mac, with_mac=True):
    if len(camera_id) < ID_LENGTH:
        raise ValueError("the device id needs %d characters: %r" % (ID_LENGTH, camera_id))
    text = camera_id[:ID_LENGTH] + ip + ("#" + mac if with_mac else "")
    return text.encode("latin-1")


def build_set_request(camera_id, new_ip):
    return SET_PREFIX + (camera_id[:ID_LENGTH] + new_ip).encode("latin-1")


def parse_set_request(data, camera_id):
    """The address text of a VRSET datagram that names this camera, or None."""
    if not data.startswith(SET_PREFIX):
        return None
    text = data[len(SET_PREFIX):].split(b"\0", 1)[0].decode("latin-1")
    prefix = camera_id[:ID_LENGTH]
    if not text.startswith(prefix):
        return None
    return text[len(prefix):]


def valid_ipv4(text):
    if not DOTTED_IPV4.match(text):
        return False
    try:
        ipaddress.IPv4Address(text)
    except ValueError:
        return False
    return True


class VarrikDiscovery:
    """Answers VRGET and VRSET for one second-family camera."""

    def __init__(self, identity, settings, events, change_address):
        """settings: the scenario's varrik section; change_address(ip) moves the camera (None) or
        gives the reason why it cannot."""
        self._identity = identity
        self._settings = settings
        self._events = events
        self._change_address = change_address

    def answer_probe(self, sender):
        identity = self._identity
        if "reply_text" in self._settings:
            reply = self._settings["reply_text"].encode("latin-1")
        else:
            with_mac = self._settings.get("reply_form", "with_mac") == "with_mac"
            reply = build_probe_reply(identity.camera_id, identity.ip, identity.mac, with_mac)
        self._events.emit("vrget_answered", sender="%s:%d" % sender, reply=reply.decode("latin-1"))
        return reply

    def answer_set(self, data, sender):
        """The answer to a VRSET datagram, or None when it names another camera."""
        new_ip = parse_set_request(data, self._identity.camera_id)
        if new_ip is None:
            self._events.emit("vrset_ignored", sender="%s:%d" % sender)
            return None
        refusal = self._settings.get("vrset_reply")
        if refusal is None and not valid_ipv4(new_ip):
            refusal = "invalid ip " + new_ip
        if refusal is None or refusal == ACCEPTED.decode():
            refusal = self._change_address(new_ip)
        if refusal is not None and refusal != ACCEPTED.decode():
            self._events.emit("vrset_refused", sender="%s:%d" % sender, ip=new_ip, reply=refusal)
            return refusal.encode("latin-1")
        self._events.emit("vrset_accepted", sender="%s:%d" % sender, ip=new_ip)
        return ACCEPTED
