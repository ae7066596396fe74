"""What a camera tells the emulator's socket loop: the ports it listens on and the datagrams it sends."""

import collections

# A datagram to send to destination after delay_s seconds.
Outgoing = collections.namedtuple("Outgoing", "data destination delay_s")

# A port the camera listens on. broadcast: a wildcard socket that takes broadcasts only;
# reply_channel: the channel whose socket sends the answers; optional: a failed bind is not an error.
Channel = collections.namedtuple("Channel", "name port broadcast reply_channel optional")


class PendingMove:
    """An address change that a camera accepted; the socket loop carries it out after the answer went out.

    check(ip, netmask): None when the camera can take ip, else the reason why not."""

    def __init__(self, check=None):
        self._move = None
        self._check = check

    def request(self, ip, netmask=None, gateway=None):
        """None when the change is accepted, else the reason for refusing it."""
        problem = self._check(ip, netmask) if self._check is not None else None
        if problem is None:
            self._move = (ip, netmask, gateway)
        return problem

    def take(self):
        move, self._move = self._move, None
        return move
