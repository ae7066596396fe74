"""The camera's small data streams: IMU samples (56 bytes from port 20001 to the host and port that
0x10003230 and 0x10003234 name, while 0x10003238 is 1), MSOP packets (976 bytes from port 21001 to port
0x10007078 of the controlling host, while 0x10007074 is 1), and the laser-scan channel on port 9700,
which acknowledges a scan head and its range datagrams.

The scenario's "side_data" section:
  {"imu":   {"length": 56, "counts": [a_x, a_y, a_z, g_x, g_y, g_z], "period_ms": 10},
   "msop":  {"length": 976, "period_ms": 10},
   "laser": {"single": "ack" | "silent", "status": 0, "reply_bytes": 16}}
"single": "silent" leaves a range datagram longer than 1472 bytes unanswered (the SDK then sends the
ranges again in pieces); "status" is the 64-bit status of every acknowledgement; "reply_bytes" shortens
the acknowledgements.
"""

import socket
import struct
import threading
import time

IMU_HOST_REG, IMU_PORT_REG, IMU_ENABLE_REG = 0x10003230, 0x10003234, 0x10003238
MSOP_ENABLE_REG, MSOP_PORT_REG = 0x10007074, 0x10007078
IMU_SOURCE_PORT, MSOP_SOURCE_PORT, LASER_PORT = 20001, 21001, 9700
IMU_BYTES, MSOP_BYTES, LASER_HEAD_BYTES, LASER_PIECE_BYTES = 56, 976, 48, 1472
ACK_BYTES = 16

SECTION_KEYS = {"imu": ("length", "counts", "period_ms"), "msop": ("length", "period_ms"),
                "laser": ("single", "status", "reply_bytes")}


class SideDataError(ValueError):
    pass


def check_section(entry):
    entry = dict(entry or {})
    for key, value in entry.items():
        if key not in SECTION_KEYS:
            raise SideDataError("side_data: unknown key %s" % key)
        unknown = sorted(set(value) - set(SECTION_KEYS[key]))
        if unknown:
            raise SideDataError("side_data.%s: unknown key(s) %s" % (key, ", ".join(unknown)))
    counts = entry.get("imu", {}).get("counts", [0] * 6)
    if len(counts) != 6 or not all(-32768 <= int(c) <= 32767 for c in counts):
        raise SideDataError("side_data.imu.counts: six signed 16-bit counts")
    if entry.get("laser", {}).get("single", "ack") not in ("ack", "silent"):
        raise SideDataError("side_data.laser.single must be ack or silent")
    return entry


def _int_to_ip(value):
    return socket.inet_ntoa(struct.pack(">I", value & 0xFFFFFFFF))


class _Sender:
    """One periodic sender thread from a fixed source port of the camera's address."""

    def __init__(self, name, source_ip, source_port, events):
        self.name = name
        self._source = (source_ip, source_port)
        self._events = events
        self._lock = threading.Lock()
        self._thread = None
        self._stop = threading.Event()
        self.sent = 0

    def running(self):
        return self._thread is not None

    def start(self, destination, datagram_of, period_s):
        self.stop()
        try:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            # The host may have bound the same port on every address (the MSOP receiver does).
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind(self._source)
        except OSError as error:
            self._events.emit(self.name + "_failed", error=str(error))
            return
        with self._lock:
            self._stop.clear()
            self.sent = 0
            self._thread = threading.Thread(target=self._run, args=(sock, destination, datagram_of, period_s),
                                            name=self.name, daemon=True)
            self._thread.start()
        self._events.emit(self.name + "_started")

    def stop(self):
        with self._lock:
            thread, self._thread = self._thread, None
            self._stop.set()
        if thread is not None and thread is not threading.current_thread():
            thread.join()
            self._events.emit(self.name + "_stopped", sent=self.sent)

    def _run(self, sock, destination_of, datagram_of, period_s):
        """destination_of: where the registers point now (None: nowhere yet)."""
        with sock:
            while not self._stop.wait(period_s):
                destination = destination_of()
                if destination is None:
                    continue
                try:
                    sock.sendto(datagram_of(self.sent), destination)
                    self.sent += 1
                except OSError:
                    pass


class SideData:
    def __init__(self, ip_of, registers, holder_of, section, events):
        """ip_of: the camera's current address; holder_of: the controlling host's address or None."""
        self._ip_of = ip_of
        self._registers = registers
        self._holder_of = holder_of
        self._events = events
        self._section = check_section(section)
        self._imu = _Sender("imu", "0.0.0.0", IMU_SOURCE_PORT, events)
        self._msop = _Sender("msop", "0.0.0.0", MSOP_SOURCE_PORT, events)
        self._start_ms = time.monotonic()

    def install(self):
        self._registers[IMU_ENABLE_REG].write_hook = self._write_imu_enable
        self._registers[MSOP_ENABLE_REG].write_hook = self._write_msop_enable

    # ---- IMU and MSOP ---------------------------------------------------------------------------

    def _imu_datagram(self, sequence):
        imu = self._section.get("imu", {})
        counts = [int(c) for c in imu.get("counts", [0] * 6)]
        stamp = int((time.monotonic() - self._start_ms) * 1e6)
        data = struct.pack(">6hI Q", *counts, sequence & 0xFFFFFFFF, stamp) + bytes(32)
        length = int(imu.get("length", IMU_BYTES))
        return (data + bytes(max(0, length - len(data))))[:length]

    def _msop_datagram(self, sequence):
        length = int(self._section.get("msop", {}).get("length", MSOP_BYTES))
        pattern = bytes((sequence + i) & 0xFF for i in range(length))
        return pattern

    def _write_imu_enable(self, register, value, sender):
        register.value = value
        if value == 1:
            def destination():
                host, port = self._registers[IMU_HOST_REG].value, self._registers[IMU_PORT_REG].value
                return (_int_to_ip(host), port) if host and port else None
            period = int(self._section.get("imu", {}).get("period_ms", 10)) / 1000.0
            self._imu = _Sender("imu", self._ip_of(), IMU_SOURCE_PORT, self._events)
            self._imu.start(destination, self._imu_datagram, period)
        else:
            self._imu.stop()
        return 0

    def _write_msop_enable(self, register, value, sender):
        register.value = value
        if value == 1:
            holder = self._holder_of() or sender
            def destination():
                port = self._registers[MSOP_PORT_REG].value
                return (holder[0], port) if port else None
            period = int(self._section.get("msop", {}).get("period_ms", 10)) / 1000.0
            self._msop = _Sender("msop", self._ip_of(), MSOP_SOURCE_PORT, self._events)
            self._msop.start(destination, self._msop_datagram, period)
        else:
            self._msop.stop()
        return 0

    def power_on(self):
        """Control lost: the camera stops sending, as after power-on."""
        self._imu.stop()
        self._msop.stop()
        self._registers[IMU_ENABLE_REG].value = 0
        self._registers[MSOP_ENABLE_REG].value = 0

    # ---- laser ------------------------------------------------------------------------------------

    def answer_laser(self, data):
        """The acknowledgement of one laser datagram, or None."""
        laser = self._section.get("laser", {})
        kind = "head" if len(data) == LASER_HEAD_BYTES else "ranges"
        self._events.emit("laser_received", kind=kind, length=len(data))
        if kind == "ranges" and len(data) > LASER_PIECE_BYTES and laser.get("single", "ack") == "silent":
            return None
        status = int(laser.get("status", 0))
        reply = bytes(8) + struct.pack("<Q", status & 0xFFFFFFFFFFFFFFFF)
        return reply[:int(laser.get("reply_bytes", ACK_BYTES))]
