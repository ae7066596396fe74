"""The addresses a camera takes when FORCEIP or VRSET moves it.

A camera listens on the address it is given. On loopback every 127.x.y.z address is local already.
Inside the test's own network namespace the emulator adds a missing address to the interface that
carries its current one, as the camera would configure its own port, and removes what it added once
it moves on or stops. Anywhere else the address cannot be taken: the camera then refuses the change
instead of announcing an address it does not listen on.
"""

import errno
import ipaddress
import json
import socket
import subprocess

import net_policy

IP_COMMAND_TIMEOUT_S = 5


def is_local(ip):
    """Whether a socket of this namespace can bind ip now."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        sock.bind((ip, 0))
    except OSError as error:
        if error.errno == errno.EADDRNOTAVAIL:
            return False
        raise
    finally:
        sock.close()
    return True


def prefix_of(netmask):
    """The prefix length of a contiguous netmask text, or None."""
    try:
        return ipaddress.IPv4Network("0.0.0.0/" + netmask).prefixlen
    except (TypeError, ValueError):
        return None


def _ip(*arguments):
    return subprocess.run(["ip"] + list(arguments), capture_output=True, text=True,
                          timeout=IP_COMMAND_TIMEOUT_S, check=True).stdout


def interface_of(ip):
    """(interface name, prefix length) of the interface that carries ip, or None."""
    for link in json.loads(_ip("-j", "-4", "addr", "show")):
        for entry in link.get("addr_info", []):
            if entry.get("local") == ip:
                return link.get("ifname"), entry.get("prefixlen", 32)
    return None


class AddressTakeover:
    def __init__(self, netns_ok):
        self._netns_ok = netns_ok
        self._added = []          # (ip, prefix, interface) added by this camera

    def take(self, ip, netmask, current_ip):
        """None when the camera can listen on ip now (the address added where needed), else why not."""
        if not net_policy.may_move_to(ip, self._netns_ok):
            return "address not allowed here"
        if is_local(ip):
            return None
        # Past may_move_to, a non-local address means the test's own namespace.
        try:
            found = interface_of(current_ip)
            if found is None:
                return "no interface carries %s" % current_ip
            interface, prefix = found
            prefix = prefix_of(netmask) or prefix
            _ip("addr", "add", "%s/%d" % (ip, prefix), "dev", interface)
        except (OSError, ValueError, subprocess.SubprocessError) as error:
            return "cannot add %s: %s" % (ip, getattr(error, "stderr", None) or error)
        self._added.append((ip, prefix, interface))
        return None

    def release(self, keep=None):
        """Removes the addresses this camera added, except keep."""
        for entry in list(self._added):
            ip, prefix, interface = entry
            if ip == keep:
                continue
            self._added.remove(entry)
            try:
                _ip("addr", "del", "%s/%d" % (ip, prefix), "dev", interface)
            except (OSError, subprocess.SubprocessError):
                pass     # the namespace or the interface may be gone already
