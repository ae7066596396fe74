"""Where the emulator may listen, and the UDP sockets it listens on.

The emulator binds loopback addresses only, unless the caller states that it runs inside a network
namespace of its own (netns_ok); then any address, and wildcard sockets for broadcasts, are allowed,
provided the namespace cannot reach a real network: it is not process 1's, it has no hardware
interface and no default route. It never sends broadcasts: every answer goes
to the sender of the request.
"""

import ipaddress
import json
import os
import socket
import struct
import subprocess

IP_PKTINFO = 8          # Linux <netinet/in.h>
IN_PKTINFO_SIZE = 12    # struct in_pktinfo: ifindex, local address, header destination
RECEIVE_SIZE = 65535


class PolicyError(Exception):
    pass


def in_private_netns():
    """True when this process's network namespace is not the one of process 1, None when unknown."""
    try:
        return os.readlink("/proc/self/ns/net") != os.readlink("/proc/1/ns/net")
    except OSError:
        return None


def _has_default_route():
    try:
        with open("/proc/net/route", encoding="ascii") as table:
            next(table, None)
            return any(line.split()[1:2] == ["00000000"] for line in table if line.strip())
    except OSError:
        return False


def _hardware_interfaces():
    """Interfaces of this namespace that are neither loopback nor made in software (veth, bridge...).

    Asks iproute2, since /sys may show another namespace's interfaces; without it, none are known."""
    try:
        listing = subprocess.run(["ip", "-j", "-d", "link", "show"], capture_output=True, text=True,
                                 timeout=5, check=True).stdout
        links = json.loads(listing)
    except (OSError, subprocess.SubprocessError, ValueError):
        return []
    return [link.get("ifname", "?") for link in links
            if link.get("link_type") != "loopback" and not link.get("linkinfo", {}).get("info_kind")]


def namespace_problem():
    """Why this network namespace may reach a real network (None when it looks like a test's own)."""
    if in_private_netns() is False:
        return "this is the host's network namespace"
    hardware = _hardware_interfaces()
    if hardware:
        return "the namespace has hardware network interfaces (%s)" % ", ".join(sorted(hardware))
    if _has_default_route():
        return "the namespace has a default route"
    return None


def _require_private_namespace(what):
    problem = namespace_problem()
    if problem is not None:
        raise PolicyError("%s needs a private network namespace: %s" % (what, problem))


def check_address(ip, netns_ok):
    address = ipaddress.IPv4Address(ip)
    if address.is_loopback:
        return
    if not netns_ok:
        raise PolicyError("%s is not a loopback address; pass --netns-ok only inside a test's own "
                          "network namespace" % ip)
    _require_private_namespace("address %s" % ip)


def check_broadcast(netns_ok):
    if not netns_ok:
        raise PolicyError("--broadcast needs --netns-ok (a test's own network namespace)")
    _require_private_namespace("listening for broadcasts")


def may_move_to(ip, netns_ok):
    """Whether the camera may rebind to a new address handed to it by FORCEIP or VRSET."""
    try:
        check_address(ip, netns_ok)
    except (PolicyError, ValueError):
        return False
    return True


def open_udp(ip, port, shared=False, destination_info=False):
    """A non-blocking UDP socket bound to ip:port ("" for the wildcard address).

    shared: SO_REUSEADDR, so that an address socket and a wildcard socket share the port.
    destination_info: deliver each datagram's destination address (to tell broadcasts apart).
    """
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        if shared:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if destination_info:
            sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        sock.bind((ip, port))
        sock.setblocking(False)
    except OSError:
        sock.close()
        raise
    return sock


def udp_port_taken(ip, port):
    """Whether a UDP socket of this namespace is bound to exactly ip:port (SO_REUSEADDR would let a
    second one bind it too, and the two would share the datagrams)."""
    wanted = "%08X:%04X" % (struct.unpack("<I", socket.inet_aton(ip))[0], port)
    try:
        with open("/proc/net/udp", encoding="ascii") as table:
            next(table, None)
            return any(line.split()[1:2] == [wanted] for line in table)
    except OSError:
        return False


def receive(sock, destination_info=False):
    """(datagram, sender, destination address or None); raises BlockingIOError when none waits."""
    if not destination_info:
        data, sender = sock.recvfrom(RECEIVE_SIZE)
        return data, sender, None
    data, ancillary, _flags, sender = sock.recvmsg(RECEIVE_SIZE, socket.CMSG_SPACE(IN_PKTINFO_SIZE))
    destination = None
    for level, kind, value in ancillary:
        if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(value) >= IN_PKTINFO_SIZE:
            destination = socket.inet_ntoa(struct.unpack_from("4s", value, 8)[0])
    return data, sender, destination


def is_broadcast_destination(destination):
    """Limited broadcast, or a directed broadcast of a /24 network or wider."""
    return destination is not None and (destination == "255.255.255.255" or destination.endswith(".255"))
