"""Control privilege of the emulated camera and its heartbeat expiry.

One application (identified by its address and UDP port) holds control after it writes the
control-access or exclusive-access bit to the control register (0x0A00) or to the alternative
control register (0x10007084); both registers show the same state. Every command from the holder
renews the heartbeat; when none arrives for the heartbeat time-out (register 0x0938, never less
than 500 ms) the camera drops the privilege. Writes from other applications are refused while
control is held; reads are refused only under exclusive access.
"""

import gvcp_packets as gp

CCP_EXCLUSIVE = 0x1
CCP_CONTROL = 0x2
MIN_HEARTBEAT_MS = 500
# A beat that comes exactly one heartbeat time after the last command (the SDK's first beat does) is
# still in time: the holder loses control only this much later.
EXPIRY_GRACE_MS = 200
# The control register and the alternative control register: two views of one privilege state.
CONTROL_REGISTERS = (0x00000A00, 0x10007084)


def format_sender(sender):
    return "%s:%d" % sender if sender else "none"


class Privilege:
    def __init__(self, clock, heartbeat_ms, events, deny=(), expire=True):
        """heartbeat_ms: callable giving the current heartbeat time-out.
        deny: register addresses whose take-control writes are refused (None: every one)."""
        self._clock = clock
        self._heartbeat_ms = heartbeat_ms
        self._events = events
        self._deny = deny
        self._expire = expire
        self.holder = None
        self.ccp = 0
        self.via = None
        self._last_seen = 0.0
        self._holder_timeout_ms = None   # a foreign holder's own expiry

    # ---- state --------------------------------------------------------------------------------

    def hold_for_foreign(self, sender, duration_ms):
        """Another application holds control at start and lets it expire after duration_ms."""
        self.holder = sender
        self.ccp = CCP_CONTROL
        self.via = 0x0A00
        self._last_seen = self._clock()
        self._holder_timeout_ms = duration_ms

    def timeout_ms(self):
        if self._holder_timeout_ms is not None:
            return self._holder_timeout_ms
        return max(MIN_HEARTBEAT_MS, self._heartbeat_ms())

    def seen(self, sender):
        """A command arrived from sender: the holder's heartbeat is renewed."""
        if self.holder is not None and sender == self.holder:
            self._last_seen = self._clock()

    def check_expiry(self):
        if self.holder is None or not self._expire:
            return
        idle_ms = (self._clock() - self._last_seen) * 1000.0
        grace = 0 if self._holder_timeout_ms is not None else EXPIRY_GRACE_MS
        if idle_ms > self.timeout_ms() + grace:
            self._events.emit("privilege_expired", holder=format_sender(self.holder), idle_ms=round(idle_ms))
            self._release()

    def may_write(self, sender):
        return self.holder is None or sender == self.holder

    def may_read(self, sender):
        return not (self.ccp & CCP_EXCLUSIVE) or sender == self.holder

    def _denied(self, address):
        return self._deny is None or address in self._deny

    def _release(self):
        self.holder = None
        self.ccp = 0
        self.via = None
        self._holder_timeout_ms = None

    # ---- register hooks -----------------------------------------------------------------------

    def read_control(self, register, sender):
        return self.ccp

    def read_primary_port(self, register, sender):
        return self.holder[1] if self.holder else 0

    def read_primary_ip(self, register, sender):
        if not self.holder:
            return 0
        a, b, c, d = (int(part) for part in self.holder[0].split("."))
        return (a << 24) | (b << 16) | (c << 8) | d

    def write_control(self, register, value, sender):
        """Write hook of 0x0A00 and 0x10007084."""
        address = register.address
        if self.holder is not None and sender != self.holder:
            self._events.emit("privilege_denied", sender=format_sender(sender), register="0x%08X" % address,
                              value=value, reason="held by %s" % format_sender(self.holder))
            return gp.STATUS_ACCESS_DENIED
        if value & (CCP_EXCLUSIVE | CCP_CONTROL):
            if self._denied(address):
                self._events.emit("privilege_denied", sender=format_sender(sender), register="0x%08X" % address,
                                  value=value, reason="scenario")
                return gp.STATUS_ACCESS_DENIED
            taken = self.holder is None
            self.holder = sender
            self.ccp = value
            self.via = address
            self._last_seen = self._clock()
            if taken:
                self._events.emit("privilege_taken", holder=format_sender(sender), register="0x%08X" % address,
                                  value=value)
            return gp.STATUS_SUCCESS
        if self.holder is not None:
            self._events.emit("privilege_released", holder=format_sender(sender), register="0x%08X" % address)
            self._release()
        self.ccp = value
        return gp.STATUS_SUCCESS

    def write_privilege_mode(self, register, value, sender):
        """Write hook of the privilege register 0x10007048: a plain register unless refused."""
        if not self.may_write(sender):
            return gp.STATUS_ACCESS_DENIED
        if value and self._denied(register.address):
            self._events.emit("privilege_denied", sender=format_sender(sender),
                              register="0x%08X" % register.address, value=value, reason="scenario")
            return gp.STATUS_ACCESS_DENIED
        register.value = value
        return gp.STATUS_SUCCESS
