"""Scenario of an emulated camera: what it is (identity, registers, memory) and which faults it shows.

A scenario is a JSON object (see README.md). Fault rules are checked in their order for every
request the camera receives; every rule that matches counts the request, and the first rule that
fires decides what happens to it.
"""

import base64
import dataclasses
import json
import os

import camera_texts
import gvcp_packets as gp
import profiles
from device_model import parse_number
from varrik_channel import CHANNEL_KEYS as VARRIK_CHANNEL_KEYS
from varrik_frames import FRAME_KEYS as VARRIK_FRAME_KEYS
from varrik_setup import SETUP_KEYS as VARRIK_SETUP_KEYS

CONTROL_COMMANDS = ("READREG", "WRITEREG", "READMEM", "WRITEMEM")
DISCOVERY_COMMANDS = ("DISCOVERY", "FORCEIP", "VRGET", "VRSET")
COMMAND_GROUPS = {
    "ANY": None,
    "CONTROL": CONTROL_COMMANDS,
    "DISCOVERY_ALL": DISCOVERY_COMMANDS,
}
KNOWN_COMMANDS = CONTROL_COMMANDS + DISCOVERY_COMMANDS + ("PACKETRESEND",)

# Actions: what happens to a request when a rule fires.
#   drop          the request is lost on the way: not executed, not answered
#   drop_reply    executed, the answer is lost
#   status        not executed, answered with the rule's status
#   delay         executed, answered after delay_ms
#   wrong_ack_id  executed, answered with a request id that is not the request's
#   wrong_ack_code executed, answered with another acknowledge code
#   truncate      executed, only the first `bytes` bytes of the answer are sent
#   duplicate     executed, the answer is sent twice
#   silence       the camera stops hearing anything for duration_ms or for `requests` requests
ACTIONS = ("drop", "drop_reply", "status", "delay", "wrong_ack_id", "wrong_ack_code",
           "truncate", "duplicate", "silence")

TOP_LEVEL_KEYS = ("identity", "registers", "features", "memory", "discovery", "privilege",
                  "heartbeat", "varrik", "faults", "profile", "texts", "stream", "files", "update", "pri_frame",
                  "side_data", "capabilities")
IDENTITY_KEYS = ("mac", "serial", "camera_id", "model_code", "firmware", "algor_version", "netmask",
                 "gateway", "manufacturer", "model_name", "user_name", "rgb_encode_type")
RULE_KEYS = ("command", "address", "value", "skip", "every", "times", "after_ms", "action",
             "status", "delay_ms", "bytes", "duration_ms", "requests")


class ScenarioError(ValueError):
    pass


@dataclasses.dataclass
class Request:
    """What a rule sees of one received request."""
    command: str
    addresses: tuple = ()
    values: tuple = ()


@dataclasses.dataclass
class Decision:
    action: str
    rule: int
    status: int = gp.STATUS_ERROR
    delay_ms: int = 0
    bytes: int = 4

    def shape(self, reply):
        """The datagrams that go out instead of reply: list of (bytes, delay in seconds)."""
        if self.action == "drop_reply":
            return []
        if self.action == "delay":
            return [(reply, self.delay_ms / 1000.0)]
        if self.action == "truncate":
            return [(reply[:self.bytes], 0.0)]
        if self.action == "duplicate":
            return [(reply, 0.0), (reply, 0.0)]
        if self.action in ("wrong_ack_id", "wrong_ack_code") and len(reply) >= gp.HEADER_SIZE:
            out = bytearray(reply)
            field = 6 if self.action == "wrong_ack_id" else 2
            value = int.from_bytes(out[field:field + 2], "big")
            changed = (value % 0xFFFE) + 1 if field == 6 else value ^ 0x0002
            out[field:field + 2] = changed.to_bytes(2, "big")
            return [(bytes(out), 0.0)]
        return [(reply, 0.0)]


def _check_keys(where, obj, allowed):
    if not isinstance(obj, dict):
        raise ScenarioError("%s must be an object" % where)
    unknown = sorted(set(obj) - set(allowed))
    if unknown:
        raise ScenarioError("%s: unknown key(s) %s" % (where, ", ".join(unknown)))


def _number(where, value):
    try:
        return parse_number(value)
    except (TypeError, ValueError):
        raise ScenarioError("%s: %r is not a number" % (where, value)) from None


class Rule:
    def __init__(self, entry, index):
        where = "faults[%d]" % index
        _check_keys(where, entry, RULE_KEYS)
        self.index = index
        self.action = entry.get("action")
        if self.action not in ACTIONS:
            raise ScenarioError("%s: action must be one of %s" % (where, ", ".join(ACTIONS)))
        self.commands = self._commands(where, entry.get("command", "ANY"))
        self.address = self._range(where, entry.get("address"))
        self.value = None if entry.get("value") is None else _number(where, entry["value"])
        self.skip = _number(where, entry.get("skip", 0))
        self.every = _number(where, entry.get("every", 1))
        self.times = None if entry.get("times") is None else _number(where, entry["times"])
        self.after_ms = _number(where, entry.get("after_ms", 0))
        self.status = _number(where, entry.get("status", gp.STATUS_ERROR))
        self.delay_ms = _number(where, entry.get("delay_ms", 500))
        self.bytes = _number(where, entry.get("bytes", 4))
        self.duration_ms = None if entry.get("duration_ms") is None else _number(where, entry["duration_ms"])
        self.requests = None if entry.get("requests") is None else _number(where, entry["requests"])
        if self.every < 1 or self.skip < 0:
            raise ScenarioError("%s: every must be 1 or more and skip 0 or more" % where)
        if self.action == "silence" and self.duration_ms is None and self.requests is None:
            raise ScenarioError("%s: silence needs duration_ms or requests" % where)
        self.seen = 0
        self.fired = 0

    @staticmethod
    def _commands(where, value):
        names = value if isinstance(value, list) else [value]
        commands = set()
        for name in names:
            name = str(name).upper()
            if name in COMMAND_GROUPS:
                group = COMMAND_GROUPS[name]
                if group is None:
                    return None
                commands.update(group)
            elif name in KNOWN_COMMANDS:
                commands.add(name)
            else:
                raise ScenarioError("%s: unknown command %r" % (where, name))
        return commands

    @staticmethod
    def _range(where, value):
        if value is None:
            return None
        if isinstance(value, list):
            if len(value) != 2:
                raise ScenarioError("%s: an address range is [first, last]" % where)
            return _number(where, value[0]), _number(where, value[1])
        address = _number(where, value)
        return address, address

    def matches(self, request):
        if self.commands is not None and request.command not in self.commands:
            return False
        if self.address is not None:
            low, high = self.address
            if not any(low <= address <= high for address in request.addresses):
                return False
        if self.value is not None and self.value not in request.values:
            return False
        return True

    def offer(self, request, elapsed_ms):
        """Count a matching request; True when the rule would fire on it."""
        if elapsed_ms < self.after_ms or not self.matches(request):
            return False
        self.seen += 1
        if self.seen <= self.skip or (self.seen - self.skip) % self.every:
            return False
        return self.times is None or self.fired < self.times


def _memory_bytes(where, value, base_dir):
    """Bytes of a memory entry: a text, or {"text"|"json"|"hex"|"base64"|"file": ...}."""
    if isinstance(value, str):
        return value.encode("utf-8") + b"\0"
    _check_keys(where, value, ("text", "json", "hex", "base64", "file"))
    if len(value) != 1:
        raise ScenarioError("%s: give exactly one of text, json, hex, base64, file" % where)
    kind, content = next(iter(value.items()))
    if kind == "text":
        return content.encode("utf-8") + b"\0"
    if kind == "json":
        return json.dumps(content, separators=(",", ":"), ensure_ascii=False).encode("utf-8") + b"\0"
    if kind == "hex":
        return bytes.fromhex(content)
    if kind == "base64":
        return base64.b64decode(content)
    path = content if os.path.isabs(content) else os.path.join(base_dir, content)
    with open(path, "rb") as handle:
        return handle.read()


def file_bytes(where, value, base_dir):
    """Bytes of a file in the memory-entry form, without the terminating zero that texts get in memory."""
    data = _memory_bytes(where, value, base_dir)
    if isinstance(value, str) or (isinstance(value, dict) and ("text" in value or "json" in value)):
        data = data[:-1]
    return data


class Scenario:
    def __init__(self, entry=None, base_dir="."):
        entry = {} if entry is None else entry
        _check_keys("scenario", entry, TOP_LEVEL_KEYS)
        entry = profiles.apply(entry, ScenarioError)
        self.texts = dict(entry.get("texts", {}))
        _check_keys("texts", self.texts, camera_texts.TEXT_BLOCKS)
        for which, form in self.texts.items():
            if form not in camera_texts.TEXT_FORMS:
                raise ScenarioError("texts[%s] must be one of %s" % (which, ", ".join(camera_texts.TEXT_FORMS)))
        self.capabilities = dict(entry.get("capabilities", {}))
        _check_keys("capabilities", self.capabilities, ("parameter", "function"))
        for which, entries in self.capabilities.items():
            _check_keys("capabilities[%s]" % which, entries, entries.keys())
        self.identity = dict(entry.get("identity", {}))
        _check_keys("identity", self.identity, IDENTITY_KEYS)
        self.registers = self._register_overrides("registers", entry.get("registers", {}))
        self.features = self._register_overrides("features", entry.get("features", {}))
        memory = entry.get("memory", {})
        _check_keys("memory", memory, memory.keys())
        self.memory = {key: _memory_bytes("memory[%s]" % key, value, base_dir) for key, value in memory.items()}
        self.discovery = self._discovery(entry.get("discovery", {}))
        self.privilege = self._privilege(entry.get("privilege", {}))
        heartbeat = entry.get("heartbeat", {})
        _check_keys("heartbeat", heartbeat, ("expire",))
        self.heartbeat_expires = bool(heartbeat.get("expire", True))
        self.varrik = dict(entry.get("varrik", {}))
        _check_keys("varrik", self.varrik, ("reply_form", "reply_text", "vrset_reply") + VARRIK_CHANNEL_KEYS
                    + VARRIK_SETUP_KEYS + VARRIK_FRAME_KEYS)
        if self.varrik.get("reply_form", "with_mac") not in ("with_mac", "without_mac"):
            raise ScenarioError("varrik.reply_form must be with_mac or without_mac")
        self.stream = dict(entry.get("stream", {}))   # checked by gvsp_stream.StreamSettings
        # Checked by file_channel, update_protocol and private_frame.
        self.files = dict(entry.get("files", {}))
        self.update = dict(entry.get("update", {}))
        self.pri_frame = dict(entry.get("pri_frame", {}))
        self.base_dir = base_dir
        self.side_data = dict(entry.get("side_data", {}))   # checked by side_data.check_section
        faults = entry.get("faults", [])
        if not isinstance(faults, list):
            raise ScenarioError("faults must be a list")
        self.rules = [Rule(rule, index) for index, rule in enumerate(faults)]
        self._silent_until_ms = None
        self._silent_requests = 0

    @classmethod
    def load(cls, text_or_path):
        """A scenario from a JSON text (starting with '{') or from a JSON file."""
        if text_or_path is None:
            return cls()
        text = text_or_path.strip()
        if text.startswith("{"):
            return cls(json.loads(text))
        with open(text_or_path, encoding="utf-8") as handle:
            return cls(json.load(handle), os.path.dirname(os.path.abspath(text_or_path)))

    @staticmethod
    def _register_overrides(where, table):
        _check_keys(where, table, table.keys())
        overrides = {}
        for key, value in table.items():
            entry = value if isinstance(value, dict) else {"value": value}
            _check_keys("%s[%s]" % (where, key), entry, ("value", "min", "max", "read_only", "float"))
            overrides[key] = entry
        return overrides

    @staticmethod
    def _discovery(entry):
        _check_keys("discovery", entry, ("form", "status", "length", "ack_code", "register_image", "twin"))
        form = entry.get("form", "ack").replace("-", "_")
        if form not in ("ack", "register_image"):
            raise ScenarioError("discovery.form must be ack or register_image")
        image = entry.get("register_image", {})
        _check_keys("discovery.register_image", image, ("id", "ext", "image_values"))
        ext = image.get("ext")
        if ext is not None:
            _check_keys("discovery.register_image.ext", ext, ("values", "bytes", "tail"))
        twin = entry.get("twin")
        if twin is not None:
            if not isinstance(twin, dict):
                raise ScenarioError("discovery.twin must be an object")
            _check_keys("discovery.twin", twin, ("mac", "serial", "camera_id"))
        return {
            "form": form,
            "status": _number("discovery.status", entry.get("status", 0)),
            "length": _number("discovery.length", entry.get("length", 256)),
            "ack_code": _number("discovery.ack_code", entry.get("ack_code", gp.DISCOVERY_ACK)),
            "image_id": image.get("id"),
            "image_ext": ext,
            "image_values": image.get("image_values"),
            "twin": twin,
        }

    @staticmethod
    def _privilege(entry):
        _check_keys("privilege", entry, ("deny", "foreign_holder_ms"))
        deny = entry.get("deny", [])
        if deny == "all":
            deny_set = None
        elif isinstance(deny, list):
            deny_set = frozenset(_number("privilege.deny", item) for item in deny)
        else:
            raise ScenarioError('privilege.deny must be "all" or a list of register addresses')
        holder = entry.get("foreign_holder_ms")
        return {"deny": deny_set, "foreign_holder_ms": None if holder is None else _number("privilege", holder)}

    # ---- command-line shortcuts ---------------------------------------------------------------

    def add_rule(self, entry):
        self.rules.append(Rule(entry, len(self.rules)))

    def deny_privilege(self):
        self.privilege["deny"] = None

    # ---- run time -----------------------------------------------------------------------------

    def silent(self, elapsed_ms):
        if self._silent_until_ms is not None:
            if elapsed_ms < self._silent_until_ms:
                return True
            self._silent_until_ms = None
        if self._silent_requests > 0:
            self._silent_requests -= 1
            return True
        return False

    def decide(self, request, elapsed_ms):
        """The decision for a received request, or None when it is handled normally."""
        if self.silent(elapsed_ms):
            return Decision("drop", -1)
        decision = None
        for rule in self.rules:
            if rule.offer(request, elapsed_ms) and decision is None:
                rule.fired += 1
                decision = Decision(rule.action, rule.index, rule.status, rule.delay_ms, rule.bytes)
                if rule.action == "silence":
                    if rule.duration_ms is not None:
                        self._silent_until_ms = elapsed_ms + rule.duration_ms
                    if rule.requests is not None:
                        self._silent_requests = max(0, rule.requests - 1)
        return decision
