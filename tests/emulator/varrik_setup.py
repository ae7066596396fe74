"""The commands of an emulated second-family camera beyond the plain value exchanges: what the host's
parameter set-up reads (version, capability texts, calibration, clock) and the special features
(temperature, region of interest, commands 5002 to 5102).

  4001      the version text, answered at once (no acknowledgement)
  7, 8      the parameter- and function-capability texts, 3072 bytes each, answered at once
  6005-6007 the 2-D and 3-D intrinsics (nine doubles) and the extrinsics (twelve), answered at once
  34        the temperature: 4 bytes at once, the device half (in 2 mC) high, the laser's (mC) low
  38        the clock: ack, then the 64-byte text block (not acknowledged)
  23        the region of interest: ack, 16 bytes (x0, y0, x1, y1 as int32), ack
  5002 5003 taken without an answer; 5004, 5102 acknowledged after their delay; 5001 acknowledged
The scenario's varrik section: "temperature_hex": "b888204e" (the four bytes of 34; "none": no
answer), "command_delays": {"5004": 2000} (ms before the acknowledgement).
"""

import struct

from varrik_texts import block

CLOCK_BYTES = 64
ROI_BYTES = 16
DEFAULT_TEMPERATURE = bytes.fromhex("b888204e")   # device 40000 (20000 x 2), laser 35000
SETUP_KEYS = ("version", "texts", "text_forms", "intrinsics", "temperature_hex", "command_delays")


class VarrikSetup:
    def __init__(self, texts, section, events):
        section = dict(section or {})
        self.texts = texts
        self._events = events
        temperature = section.get("temperature_hex", DEFAULT_TEMPERATURE.hex())
        self.temperature = None if temperature == "none" else bytes.fromhex(temperature)
        self.delays = {int(k): int(v) for k, v in dict(section.get("command_delays", {})).items()}

    def install(self, handlers):
        handlers[4001] = lambda ex, code: ex.answer(self.texts.version.encode("utf-8"))
        handlers[7] = lambda ex, code: ex.answer(block(self.texts.parameter))
        handlers[8] = lambda ex, code: ex.answer(block(self.texts.function))
        handlers[6005] = lambda ex, code: ex.answer(self.texts.intrinsics_2d)
        handlers[6006] = lambda ex, code: ex.answer(self.texts.intrinsics_3d)
        handlers[6007] = lambda ex, code: ex.answer(self.texts.extrinsics)
        handlers[34] = self._temperature
        handlers[38] = self._clock
        handlers[23] = self._roi
        for code in (5002, 5003):
            handlers[code] = self._unanswered
        for code in (5004, 5102, 5001):
            handlers[code] = self._acknowledged

    def _temperature(self, exchange, code):
        if self.temperature is not None:
            exchange.answer(self.temperature)

    def _clock(self, exchange, code):
        if not exchange.ack():
            return
        data = exchange.conn.read_exact(CLOCK_BYTES)
        self._events.emit("clock_set", text=data.split(b"\0", 1)[0].decode("latin-1"), hex=data.hex())

    def _roi(self, exchange, code):
        if not exchange.ack():
            return
        data = exchange.conn.read_exact(ROI_BYTES)
        self._events.emit("roi_set", box=list(struct.unpack("<4i", data)))
        exchange.ack("value")

    def _unanswered(self, exchange, code):
        self._events.emit("command_taken", code=code)

    def _acknowledged(self, exchange, code):
        delay_ms = self.delays.get(code, 0)
        if delay_ms:
            exchange.conn.send_later(b"0", delay_ms / 1000.0)
        else:
            exchange.ack()
