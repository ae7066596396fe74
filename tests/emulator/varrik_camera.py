"""One emulated camera of the second family, wired to the datagrams of its UDP port 8088."""

from camera_io import Channel, Outgoing, PendingMove
from identity import default_identity
from scenario import Request, ScenarioError
from varrik_channel import ChannelScenarioError, ChannelSettings, VarrikChannel
from varrik_discovery import PROBE, SET_PREFIX, VarrikDiscovery
from varrik_frames import VarrikFrames
from varrik_setup import VarrikSetup
from varrik_texts import TextScenarioError, VarrikTexts, block
from varrik_values import VarrikValues

# Acknowledge-header faults have no meaning for text datagrams.
UNSUPPORTED_ACTIONS = ("status", "wrong_ack_id", "wrong_ack_code")


class VarrikCamera:
    family = "varrik"

    def __init__(self, ip, port, scenario, events, clock, identity_overrides=None, broadcast=False,
                 move_check=None):
        overrides = dict(scenario.identity)
        overrides.update(identity_overrides or {})
        self.identity = default_identity(ip, "varrik", **overrides)
        self.port = port
        self.scenario = scenario
        self.events = events
        self.broadcast = broadcast
        for rule in scenario.rules:
            if rule.action in UNSUPPORTED_ACTIONS:
                raise ScenarioError("faults[%d]: action %s does not apply to the second family"
                                    % (rule.index, rule.action))
        self._pending_move = PendingMove(move_check)
        self.discovery = VarrikDiscovery(self.identity, scenario.varrik, events, self._pending_move.request)
        self._counts = {}
        try:
            self.channel_settings = ChannelSettings(scenario.varrik)
            self.texts = VarrikTexts(scenario.varrik,
                                     "%s#%s" % (self.identity.firmware, self.identity.algor_version))
            self.setup = VarrikSetup(self.texts, scenario.varrik, events)
        except (ChannelScenarioError, TextScenarioError, ValueError) as error:
            raise ScenarioError(str(error)) from None
        self.values = VarrikValues()
        self.values.set_bytes(4109, block(self.texts.filter))
        self.values.set(4006, self.identity.algor_version)
        self.values.set(4110, self.identity.camera_id)
        self.values.set(4111, bytes(range(64)))   # the user area
        for key, value in self.channel_settings.values.items():
            self.values.set(int(key), value)
        try:
            self.frames = VarrikFrames(scenario.varrik, self.values, events)
        except (OSError, ValueError) as error:
            raise ScenarioError(str(error)) from None
        self.channel = None

    def channels(self):
        channels = [Channel("varrik", self.port, False, "varrik", False)]
        if self.broadcast:
            channels.append(Channel("varrik_broadcast", self.port, True, "varrik", False))
        return channels

    def handle(self, channel, data, sender, elapsed_ms):
        if data.startswith(PROBE):
            name = "VRGET"
        elif data.startswith(SET_PREFIX):
            name = "VRSET"
        else:
            return []
        self._counts[name] = self._counts.get(name, 0) + 1
        decision = self.scenario.decide(Request(name), elapsed_ms)
        if decision is not None:
            self.events.emit("fault", rule=decision.rule, action=decision.action, command=name,
                             sender="%s:%d" % sender)
            if decision.action in ("drop", "silence"):
                return []
        reply = self.discovery.answer_probe(sender) if name == "VRGET" else self.discovery.answer_set(data, sender)
        if reply is None:
            return []
        shaped = decision.shape(reply) if decision is not None else [(reply, 0.0)]
        return [Outgoing(out, sender, delay) for out, delay in shaped]

    def tick(self):
        pass

    def start_services(self):
        """The TCP command channel, on the port number of the UDP port."""
        self.channel = VarrikChannel(self.identity.ip, self.port, self.channel_settings, self.values, self.events)
        self.setup.install(self.channel.handlers)
        self.frames.install(self.channel.handlers)
        self.channel.start()

    def stop_streams(self):
        if self.channel is not None:
            self.channel.stop()
            self.channel = None

    def take_move(self):
        return self._pending_move.take()

    def apply_move(self, ip, netmask=None, gateway=None):
        self.identity.ip = ip

    def ready_info(self):
        identity = self.identity
        return {
            "family": self.family,
            "ip": identity.ip,
            "mac": identity.mac,
            "handle": identity.handle,
            "camera_id": identity.camera_id,
            "command_port": self.channel.port if self.channel is not None else None,
        }

    def counts(self):
        return dict(self._counts)
