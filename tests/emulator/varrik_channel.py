"""The TCP command channel of an emulated second-family camera (the port number of its UDP port 8088).

Wire format, host = the SDK, camera = this emulator:
  greeting     camera  "0" right after the accept ("1" when another client holds the camera)
  command      host    one segment: one byte, the code plus 48 (codes 0 to 207), or two bytes, the code's
                       low byte and then its high byte (codes above 255)
  ack          camera  "0" (or "0" and a zero byte, by scenario); any other text refuses
  get value    host: id + 10000; camera: ack; host: "0" (continue); camera: the value's bytes
  set value    host: id; camera: ack; host: the value's bytes; camera: ack
  goodbye      host    ":" just before it closes
Values are little-endian: int and float 4 bytes, bool 1 byte; the id's thousand tells the type.

The camera reads each received chunk as one command (the host leaves every command in a segment of
its own); a chunk of three bytes or more where a command is due is logged as "channel_bad_chunk" and
ends the connection. Values are read by the length their command implies.

The scenario's "varrik" section (keys of the channel):
  "greeting": "0" | "1" | any text | null (accept and say nothing)
  "greeting_close": true            close each connection right after the accept
  "ack": "0" | "0\\u0000"            the acknowledgement's form
  "values": {"1017": 8, "2008": 0.5, "3002": true}    start values by feature id
  "channel_faults": [{"code": 1017, "action": "refuse", "text": "busy", "stage": "command"|"value",
                      "skip": 0, "every": 1, "times": null, "bytes": 1500, "delay_ms": 100}]
Every rule of the command's code counts it; the first rule that fires decides:
  refuse       the acknowledgement of the stage is the rule's text
  long_answer  the acknowledgement is `bytes` (default 1500) bytes "x"
  silence      nothing is answered (the connection stays)
  close        the camera closes the connection
  delay        the answer goes `delay_ms` (default 500) later
  stale        after the whole answer, `text` (default "0") follows `delay_ms` (default 100) later
  send         instead of its answer the camera sends `bytes` (default 1000) bytes i & 0xFF, then nothing
"""

import socket
import struct
import threading
import time

from varrik_values import VarrikValues, value_length

GREETING_FREE = b"0"
GREETING_HELD = b"1"
GOODBYE = b":"
CONTINUE = b"0"
GET_OFFSET = 10000
IO_TIMEOUT_S = 30.0
RECEIVE_SIZE = 65536
CHANNEL_KEYS = ("greeting", "greeting_close", "ack", "values", "channel_faults")
FAULT_KEYS = ("code", "action", "text", "stage", "skip", "every", "times", "bytes", "delay_ms")
FAULT_ACTIONS = ("refuse", "long_answer", "silence", "close", "delay", "stale", "send")


class ChannelScenarioError(ValueError):
    pass


class _Closed(Exception):
    pass


def encode_command(code):
    """The bytes of a command code on the wire (None for a code without encoding)."""
    if 0 <= code <= 207:
        return bytes([code + 48])
    if 255 < code <= 0xFFFF:
        return bytes([code & 0xFF, code >> 8])
    return None


def decode_command(chunk):
    """The code of one received chunk, or None when the chunk cannot be a command."""
    if len(chunk) == 1:
        return chunk[0] - 48 if chunk[0] >= 48 else None
    if len(chunk) == 2:
        return chunk[0] | chunk[1] << 8
    return None


class ChannelFault:
    def __init__(self, index, entry):
        where = "varrik.channel_faults[%d]" % index
        unknown = sorted(set(entry) - set(FAULT_KEYS))
        if unknown or entry.get("action") not in FAULT_ACTIONS or "code" not in entry:
            raise ChannelScenarioError("%s: bad rule %r" % (where, entry))
        self.index = index
        self.code = int(entry["code"])
        self.action = entry["action"]
        self.text = entry.get("text", "0" if self.action == "stale" else "refused")
        self.stage = entry.get("stage", "command")
        if self.stage not in ("command", "value"):
            raise ChannelScenarioError("%s: stage must be command or value" % where)
        self.skip = int(entry.get("skip", 0))
        self.every = max(1, int(entry.get("every", 1)))
        self.times = None if entry.get("times") is None else int(entry["times"])
        self.bytes = int(entry.get("bytes", 1500 if self.action == "long_answer" else 1000))
        default_delay = 100 if self.action == "stale" else 500
        self.delay_ms = int(entry.get("delay_ms", default_delay))
        self.seen = 0
        self.fired = 0

    def offer(self, code, may_fire=True):
        """Counts a command of the rule's code; True when the rule fires (only when may_fire)."""
        if code != self.code:
            return False
        self.seen += 1
        if self.seen <= self.skip or (self.seen - self.skip) % self.every:
            return False
        if self.times is not None and self.fired >= self.times:
            return False
        if may_fire:
            self.fired += 1
        return may_fire


class ChannelSettings:
    """The channel's keys of the scenario's varrik section, checked."""

    def __init__(self, section):
        section = dict(section or {})
        self.greeting = section.get("greeting", "0")
        if self.greeting is not None and not isinstance(self.greeting, str):
            raise ChannelScenarioError("varrik.greeting must be a text or null")
        self.greeting_close = bool(section.get("greeting_close", False))
        self.ack = section.get("ack", "0")
        if self.ack not in ("0", "0\0"):
            raise ChannelScenarioError('varrik.ack must be "0" or "0\\u0000"')
        self.values = dict(section.get("values", {}))
        self.faults = [ChannelFault(i, f) for i, f in enumerate(section.get("channel_faults", []))]


class Connection:
    """One host connection: chunks as they arrive, exact reads, sends; everything in the event log."""

    def __init__(self, sock, peer, events):
        self.sock = sock
        self.peer = "%s:%d" % peer
        self._events = events
        self._pending = b""
        self.goodbye = False
        self.closed_by_camera = False
        self._send_lock = threading.Lock()   # sends of the serving thread and of delayed answers

    def chunk(self):
        """The next received chunk (what is left of an earlier one first)."""
        if self._pending:
            data, self._pending = self._pending, b""
            return data
        data = self.sock.recv(RECEIVE_SIZE)
        if not data:
            raise _Closed()
        self._events.emit("channel_received", peer=self.peer, hex=data.hex())
        return data

    def unread(self, data):
        """Puts a chunk back: the next chunk() answers it first."""
        self._pending = bytes(data) + self._pending

    def read_exact(self, count):
        data = b""
        while len(data) < count:
            data += self.chunk()
        data, self._pending = data[:count], data[count:]
        return data

    def send(self, data):
        with self._send_lock:
            self.sock.sendall(data)
        self._events.emit("channel_sent", peer=self.peer, hex=bytes(data).hex())

    def send_later(self, data, delay_s):
        def run():
            time.sleep(delay_s)
            try:
                self.send(data)
            except OSError:
                pass
        threading.Thread(target=run, name="varrik-delayed", daemon=True).start()

    def close(self):
        self.closed_by_camera = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Exchange:
    """What one received command gets, with the fault that fired for it (if any)."""

    def __init__(self, conn, settings, fault):
        self.conn = conn
        self.settings = settings
        self.fault = fault

    def _fault_for(self, stage):
        if self.fault is None or self.fault.action in ("stale", "delay", "send"):
            return None
        if self.fault.action in ("refuse", "long_answer") and self.fault.stage != stage:
            return None
        return self.fault

    def answer(self, data, stage="command"):
        """Sends an answer of the command (the delay rule moves only the first one)."""
        fault = self.fault
        if fault is not None and fault.action == "delay":
            self.fault = None
            time.sleep(fault.delay_ms / 1000.0)
        self.conn.send(data)

    def ack(self, stage="command"):
        """The acknowledgement of a stage; False when the rule refused it (the exchange ends)."""
        fault = self._fault_for(stage)
        if fault is not None and fault.action == "refuse":
            self.answer(fault.text.encode("latin-1"), stage)
            return False
        if fault is not None and fault.action == "long_answer":
            self.answer(b"x" * fault.bytes, stage)
            return False
        self.answer(self.settings.ack.encode("latin-1"), stage)
        return True

    def expect_continue(self):
        chunk = self.conn.chunk()
        if chunk != CONTINUE:
            self.conn._events.emit("channel_protocol_error", peer=self.conn.peer, expected="continue",
                                   hex=chunk.hex())
            return False
        return True

    def finish(self):
        if self.fault is not None and self.fault.action == "stale":
            self.conn.send_later(self.fault.text.encode("latin-1"), self.fault.delay_ms / 1000.0)


class VarrikChannel:
    """Serves the command channel on threads of its own until stopped. handlers: code -> function
    (exchange, code) for the commands beyond the value exchanges."""

    def __init__(self, ip, port, settings, values, events):
        self._ip = ip
        self.port = port
        self.settings = settings
        self.values = values
        self._events = events
        self.handlers = {}
        self._lock = threading.Lock()   # guards _holder, _connections and the fault counts
        self._holder = None
        self._connections = []
        self._stop = threading.Event()
        self._server = None
        self._threads = []

    # ---- server -------------------------------------------------------------------------------

    def start(self):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((self._ip, self.port))
        server.listen(8)
        self.port = server.getsockname()[1]
        self._server = server
        thread = threading.Thread(target=self._accept_loop, name="varrik-channel", daemon=True)
        thread.start()
        self._threads.append(thread)

    def stop(self):
        self._stop.set()
        if self._server is not None:
            try:
                self._server.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        with self._lock:
            connections = list(self._connections)
        for conn in connections:
            conn.close()
        for thread in list(self._threads):
            if thread is not threading.current_thread():
                thread.join(5.0)
        if self._server is not None:
            self._server.close()
            self._server = None

    def close_connections(self):
        """The camera drops every host connection (a restart, a pulled cable)."""
        with self._lock:
            connections = list(self._connections)
        for conn in connections:
            conn.close()

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                sock, peer = self._server.accept()
            except OSError:
                return
            if self._stop.is_set():
                sock.close()
                return
            thread = threading.Thread(target=self._serve, args=(sock, peer), name="varrik-connection", daemon=True)
            thread.start()
            self._threads = [t for t in self._threads if t.is_alive()] + [thread]

    def _serve(self, sock, peer):
        sock.settimeout(IO_TIMEOUT_S)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn = Connection(sock, peer, self._events)
        with self._lock:
            first = self._holder is None
            if first:
                self._holder = conn
            self._connections.append(conn)
        self._events.emit("channel_connected", peer=conn.peer, holder=first)
        reason = "host"
        try:
            if not first:
                conn.send(GREETING_HELD)
                self._wait_for_goodbye(conn)
            elif self._greet(conn):
                self._commands(conn)
        except _Closed:
            pass
        except (OSError, struct.error) as error:
            reason = "error: %s" % error
        finally:
            with self._lock:
                if self._holder is conn:
                    self._holder = None
                self._connections.remove(conn)
            if conn.closed_by_camera:
                reason = "camera"
            try:
                sock.close()
            except OSError:
                pass
            self._events.emit("channel_closed", peer=conn.peer, by=reason, goodbye=conn.goodbye)

    @staticmethod
    def _wait_for_goodbye(conn):
        """A client turned away: nothing is served until it goes."""
        while True:
            if conn.chunk() == GOODBYE:
                conn.goodbye = True

    def _greet(self, conn):
        if self.settings.greeting_close:
            conn.close()
            return False
        if self.settings.greeting is not None:
            conn.send(self.settings.greeting.encode("latin-1"))
        return True

    # ---- commands -----------------------------------------------------------------------------

    def _fault(self, code):
        """Every rule for the code counts the command; the first one that fires decides."""
        chosen = None
        with self._lock:
            for rule in self.settings.faults:
                if rule.offer(code, chosen is None) and chosen is None:
                    chosen = rule
        return chosen

    def _commands(self, conn):
        while not self._stop.is_set():
            chunk = conn.chunk()
            if chunk == GOODBYE:
                conn.goodbye = True
                continue
            code = decode_command(chunk)
            if code is None:
                self._events.emit("channel_bad_chunk", peer=conn.peer, hex=chunk.hex())
                conn.close()
                return
            fault = self._fault(code)
            self._events.emit("channel_command", peer=conn.peer, code=code,
                              fault=None if fault is None else fault.action)
            if fault is not None and fault.action == "silence":
                continue
            if fault is not None and fault.action == "close":
                conn.close()
                return
            exchange = Exchange(conn, self.settings, fault)
            if fault is not None and fault.action == "send":
                exchange.answer(bytes(i & 0xFF for i in range(fault.bytes)))
                continue
            self._dispatch(exchange, code)
            exchange.finish()

    def _dispatch(self, exchange, code):
        handler = self.handlers.get(code)
        if handler is not None:
            handler(exchange, code)
        elif code == 0:
            pass                          # the heartbeat's keep-alive: taken silently
        elif code == 9:
            exchange.ack()                # stop
        elif GET_OFFSET + 1000 <= code < GET_OFFSET + 5000:
            self._get(exchange, code - GET_OFFSET)
        elif 1000 <= code < 5000:
            self._set(exchange, code)
        else:
            exchange.answer(("unknown command %d" % code).encode("latin-1"))

    def _get(self, exchange, feature):
        if not exchange.ack():
            return
        if not exchange.expect_continue():
            return
        exchange.answer(self.values.get_bytes(feature))

    def _set(self, exchange, feature):
        if not exchange.ack():
            return
        data = exchange.conn.read_exact(value_length(feature))
        self.values.set_bytes(feature, data)
        self._events.emit("value_written", feature=feature, hex=data.hex())
        exchange.ack("value")
