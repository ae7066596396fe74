"""One emulated camera of the main family: its model, privilege, control channel and discovery,
wired to the datagrams of its GVCP port.
"""

import struct

import camera_texts
import gvcp_packets as gp
from camera_io import Channel, Outgoing, PendingMove
from device_model import DeviceModel, float_bits, parse_number, to_u32
from feature_registers import FEATURE_REGISTERS
from gvcp_control import GvcpControl, describe
from gvcp_discovery import REGISTER_IMAGE_ACK, GvcpDiscovery
from file_channel import PORT as FILE_PORT, FileChannel, FileSettings, FilesScenarioError
from gvsp_stream import GvspStreamer, StreamScenarioError, StreamSettings
from identity import default_identity, ip_to_int
from privilege import CONTROL_REGISTERS, Privilege
from private_frame import PriScenarioError, PrivateFrame
from scenario import Request, ScenarioError, file_bytes
from side_data import LASER_PORT, SideData, SideDataError
from update_protocol import PORT as UPDATE_PORT, UpdateProtocol, UpdateScenarioError

# Width, height and binning-mode registers of the 3-D and the 2-D image.
SIZE_REGISTERS = ((0x10002004, 0x10002008, 0x10002030), (0x10001004, 0x10001008, 0x10001030))
BINNING_DIVISORS = {1: 2, 2: 4}

HEART_TIME_REG = 0x00000938
SENSOR_TYPE_REG = 0x10000048
USER_SENSOR_ADDR_REG = 0x1000004C
USER_SENSOR_REG_VAL_REG = 0x10000050
REGISTER_IMAGE_ACK_PORT = 9800
RESTART_REG = 0x10000008
AVOID_SET_RET_REG = 0x10000060
# Another application that holds control at start in the foreign-holder scenario.
FOREIGN_HOLDER = ("198.51.100.1", 3956)



# Float features the SDK does not read from a register of their own, and what sets them: the send
# rate of the depth and amplitude stream (feature 1510), of the 2-D stream (1511), the temperature reading.
MEASURED_FLOATS = {2004: 1510, 2005: 1510, 2006: 1511, 2007: "TEMPERATURE_REG"}

class GigeCamera:
    family = "gige"

    def __init__(self, ip, port, scenario, events, clock, identity_overrides=None, genicam_xml=b"",
                 broadcast=False, move_check=None):
        overrides = dict(scenario.identity)
        overrides.update(identity_overrides or {})
        self.identity = default_identity(ip, "gige", **overrides)
        self.port = port
        self.scenario = scenario
        self.events = events
        self.broadcast = broadcast
        self.model = DeviceModel(self.identity, genicam_xml)
        self._apply_overrides(scenario)
        self._serve_texts(scenario)
        try:
            self.streamer = GvspStreamer(lambda: self.identity.ip, self.model, StreamSettings(scenario.stream), events)
        except StreamScenarioError as error:
            raise ScenarioError(str(error)) from None
        self.privilege = Privilege(clock, lambda: self.model.registers[HEART_TIME_REG].value, events,
                                   scenario.privilege["deny"], scenario.heartbeat_expires)
        try:
            self.side_data = SideData(lambda: self.identity.ip, self.model.registers, lambda: self.privilege.holder,
                                      scenario.side_data, events)
        except SideDataError as error:
            raise ScenarioError(str(error)) from None
        if scenario.privilege["foreign_holder_ms"] is not None:
            self.privilege.hold_for_foreign(FOREIGN_HOLDER, scenario.privilege["foreign_holder_ms"])
        self._files_and_frames(scenario)
        self._install_hooks()
        self._pending_move = PendingMove(move_check)
        self.control = GvcpControl(self.model, self.privilege, events)
        self.discovery = GvcpDiscovery(self.identity, lambda: self.port, scenario.discovery, self._image_calibration,
                                       events, self._pending_move.request)

    # ---- set-up -------------------------------------------------------------------------------

    def _apply_overrides(self, scenario):
        feature_addresses = {str(feature_id): address for feature_id, _, address in FEATURE_REGISTERS}
        entries = [(self.model.find_register(key), entry) for key, entry in scenario.registers.items()]
        for key, entry in scenario.features.items():
            if int(key) in MEASURED_FLOATS:
                self._apply_measured_float(int(key), entry)
                continue
            if str(key) not in feature_addresses:
                raise ScenarioError("features: no register carries feature %s" % key)
            entries.append((self.model.registers[feature_addresses[str(key)]], entry))
        for register, entry in entries:
            if "float" in entry:
                register.value = float_bits(float(entry["float"]))
            elif "value" in entry:
                register.value = to_u32(parse_number(entry["value"]))
            if "min" in entry or "max" in entry:
                register.clamp = (parse_number(entry.get("min", -2 ** 31)), parse_number(entry.get("max", 2 ** 31 - 1)))
            if "read_only" in entry:
                register.read_only = bool(entry["read_only"])
        for key, data in scenario.memory.items():
            self.model.set_block_contents(key, data)

    def _apply_measured_float(self, feature_id, entry):
        """Float features the SDK measures or polls rather than reads from a feature register: the
        frame rates (2004-2006) set the send rate of their stream (whole frames per second, at least 1),
        the device temperature (2007) sets the temperature reading."""
        value = entry.get("float", entry.get("value")) if isinstance(entry, dict) else entry
        if value is None:
            raise ScenarioError("features[%d]: a value or float is needed" % feature_id)
        source = MEASURED_FLOATS[feature_id]
        if source == "TEMPERATURE_REG":
            self.model.register_named(source).value = self.model.encode_reading(("temperature", float(value)))
            return
        addresses = {fid: address for fid, _, address in FEATURE_REGISTERS}
        self.model.registers[addresses[source]].value = max(1, int(round(float(value))))

    def _serve_texts(self, scenario):
        """The texts in the forms the scenario asks for; writes clamped to the ranges the parameter
        text gives, where the scenario sets no range of its own."""
        camera_texts.merge_capabilities(self.model, scenario.capabilities)
        camera_texts.apply_forms(self.model, scenario.texts)
        addresses = {feature_id: address for feature_id, _, address in FEATURE_REGISTERS}
        explicit = {self.model.find_register(key).address
                    for key, entry in scenario.registers.items() if "min" in entry or "max" in entry}
        explicit.update(addresses[int(key)] for key, entry in scenario.features.items()
                        if "min" in entry or "max" in entry)
        block = self.model.block_named(camera_texts.TEXT_BLOCKS["parameter"])
        for feature_id, clamp in camera_texts.parameter_ranges(camera_texts.text_of(block.data)).items():
            address = addresses.get(feature_id)
            if address in self.model.registers and address not in explicit:
                self.model.registers[address].clamp = clamp

    def _files_and_frames(self, scenario):
        """The file channel, the update protocol and the private single-frame sender."""
        ip = lambda: self.identity.ip   # noqa: E731
        try:
            settings = FileSettings(scenario.files, lambda where, value: file_bytes(where, value, scenario.base_dir))
            self.files = FileChannel(ip, self.model, settings, self.events)
            self.update = UpdateProtocol(scenario.update, self.events)
            self.pri_frame = PrivateFrame(ip, self.model, scenario.pri_frame, self.events)
        except (FilesScenarioError, UpdateScenarioError, PriScenarioError) as error:
            raise ScenarioError(str(error)) from None

    def _write_restart(self, register, value, sender):
        """A restart: the streams stop and the controller is forgotten (the write is still answered)."""
        if value == 1:
            self.streamer.stop()
            self.privilege._release()
            self.events.emit("device_restart", sender="%s:%d" % sender)
        return gp.STATUS_SUCCESS

    def _write_avoid_set_ret(self, register, value, sender):
        register.value = value
        return gp.STATUS_SUCCESS

    def _install_hooks(self):
        registers = self.model.registers
        for address in CONTROL_REGISTERS:
            registers[address].read_hook = self.privilege.read_control
            registers[address].write_hook = self.privilege.write_control
        registers[0x00000A04].read_hook = self.privilege.read_primary_port
        registers[0x00000A14].read_hook = self.privilege.read_primary_ip
        registers[0x10007048].write_hook = self.privilege.write_privilege_mode
        registers[USER_SENSOR_REG_VAL_REG].read_hook = self._read_sensor
        registers[USER_SENSOR_REG_VAL_REG].write_hook = self._write_sensor
        for width, height, binning in SIZE_REGISTERS:
            registers[width].read_hook = self._binned_size(binning)
            registers[height].read_hook = self._binned_size(binning)
        self.streamer.install(registers)
        self.pri_frame.install(registers)
        registers[RESTART_REG].write_hook = self._write_restart
        registers[AVOID_SET_RET_REG].write_hook = self._write_avoid_set_ret
        self.side_data.install()

    def _binned_size(self, binning_register):
        """A size register holds the full size; it reads divided by 2 in binning mode 1, by 4 in 2."""
        def read(register, sender):
            divisor = BINNING_DIVISORS.get(self.model.registers[binning_register].value, 1)
            return register.value // divisor
        return read

    def _sensor_key(self):
        registers = self.model.registers
        return registers[SENSOR_TYPE_REG].value, registers[USER_SENSOR_ADDR_REG].value

    def _read_sensor(self, register, sender):
        return self.model.sensor_registers.get(self._sensor_key(), 0)

    def _write_sensor(self, register, value, sender):
        self.model.sensor_registers[self._sensor_key()] = value
        register.value = value
        return gp.STATUS_SUCCESS

    def _image_calibration(self):
        """42 floats for a register image: depth and colour intrinsics, first six extrinsics."""
        def floats(name, count):
            data = self.model.block_named(name).data
            return list(struct.unpack_from("<%dd" % count, data))
        return floats("TOF_INTR_PARAM_REG", 18) + floats("RGB_INTR_PARAM_REG", 18) + floats("TOF_EXTR_REG", 6)

    # ---- channels -----------------------------------------------------------------------------

    def channels(self):
        channels = [Channel("gvcp", self.port, False, "gvcp", False),
                    Channel("update", UPDATE_PORT, False, "update", True)]
        if self.broadcast:
            channels.append(Channel("gvcp_broadcast", self.port, True, "gvcp", False))
        if self.discovery.form == "register_image":
            channels.append(Channel("image_ack", REGISTER_IMAGE_ACK_PORT, False, "image_ack", True))
        channels.append(Channel("laser", LASER_PORT, False, "laser", True))
        return channels

    def handle(self, channel, data, sender, elapsed_ms):
        """Datagrams to send in answer to one received datagram."""
        if channel == "update":
            reply = self.update.handle(data)
            return [] if reply is None else [Outgoing(reply, sender, 0.0)]
        if channel == "image_ack":
            if data == REGISTER_IMAGE_ACK:
                self.events.emit("register_image_acked", sender="%s:%d" % sender)
            return []
        if channel == "laser":
            if self.scenario.silent(elapsed_ms):
                return []
            reply = self.side_data.answer_laser(data)
            return [] if reply is None else [Outgoing(reply, sender, 0.0)]
        command = gp.parse_command(data)
        if command is None:
            return []
        discovery = command.code in (gp.DISCOVERY_CMD, gp.FORCEIP_CMD)
        if channel == "gvcp_broadcast" and not discovery:
            return []
        request = Request(command.name) if discovery else describe(command)
        decision = self.scenario.decide(request, elapsed_ms)
        if decision is not None:
            self.events.emit("fault", rule=decision.rule, action=decision.action, command=command.name,
                             req_id=command.req_id, sender="%s:%d" % sender)
            if decision.action in ("drop", "silence"):
                return []
            if decision.action == "status":
                if not command.ack_required:
                    return []
                ack = gp.build_ack(decision.status, gp.ack_code_of(command.code), command.req_id)
                return [Outgoing(ack, sender, 0.0)]
        self._check_expiry()
        self.privilege.seen(sender)
        if command.code == gp.READMEM_CMD and len(command.payload) >= 4 and self.files.refuses_read(
                int.from_bytes(command.payload[:4], "big")):
            self.events.emit("read_refused", address="0x%08X" % int.from_bytes(command.payload[:4], "big"),
                             reason="text longer than its block")
            ack = gp.build_ack(gp.STATUS_ERROR, gp.ack_code_of(command.code), command.req_id)
            return [Outgoing(ack, sender, 0.0)]
        if command.code == gp.DISCOVERY_CMD:
            reply = self.discovery.answer_discovery(command, sender)
        elif command.code == gp.FORCEIP_CMD:
            reply = self.discovery.answer_forceip(command, sender)
        elif command.code == gp.PACKETRESEND_CMD:
            reply = None   # resend requests are never acknowledged
        else:
            reply = self.control.answer(command, sender)
            if command.code == gp.WRITEMEM_CMD and len(command.payload) >= 4:
                self.files.text_written(int.from_bytes(command.payload[:4], "big"))
        if reply is None or not command.ack_required:
            return []
        shaped = decision.shape(reply) if decision is not None else [(reply, 0.0)]
        outgoing = [Outgoing(data, sender, delay) for data, delay in shaped]
        if command.code == gp.DISCOVERY_CMD:
            twin = self.discovery.answer_discovery_twin(command, sender)
            if twin is not None:
                outgoing.append(Outgoing(twin, sender, 0.0))
        return outgoing

    def _check_expiry(self):
        """A controlling host that stopped talking loses control, and the camera stops every stream it
        sent, as after power-on."""
        held = self.privilege.holder is not None
        self.privilege.check_expiry()
        if held and self.privilege.holder is None:
            self.streamer.stop()
            self.model.registers[self.streamer_start_register].value = 0
            self.side_data.power_on()

    streamer_start_register = 0x10000000

    def tick(self):
        self._check_expiry()

    def start_services(self):
        self.files.start()

    def stop_streams(self):
        self.streamer.stop()
        self.files.stop()
        self.pri_frame.stop()
        self.side_data.power_on()

    # ---- address changes ----------------------------------------------------------------------

    def take_move(self):
        return self._pending_move.take()

    def apply_move(self, ip, netmask=None, gateway=None):
        """The camera now reports the new address it listens on."""
        identity = self.identity
        identity.ip = ip
        if netmask:
            identity.netmask = netmask
        if gateway:
            identity.gateway = gateway
        registers = self.model.registers
        registers[0x00000024].value = ip_to_int(identity.ip)
        registers[0x00000034].value = ip_to_int(identity.netmask)
        registers[0x00000044].value = ip_to_int(identity.gateway)

    # ---- report -------------------------------------------------------------------------------

    def ready_info(self):
        identity = self.identity
        info = {
            "family": self.family,
            "ip": identity.ip,
            "mac": identity.mac,
            "handle": identity.handle,
            "serial": identity.serial,
            "camera_id": identity.camera_id,
            "model_code": identity.model_code,
            "device_type": identity.device_type,
            "firmware": identity.firmware,
            "netmask": identity.netmask,
            "gateway": identity.gateway,
            "discovery_form": self.discovery.form,
        }
        if self.discovery.form == "register_image":
            info["register_image_id"] = self.discovery.image_id()
        return info

    def counts(self):
        return dict(self.control.counts)
