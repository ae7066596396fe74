#!/usr/bin/env python3
"""Camera emulator: one camera of the main family (GVCP on UDP 3956) or of the second family
(discovery on UDP 8088), as a test peer for the SDK.

Run as a program it prints one line "READY {json}" on standard output once it listens, and stops on
SIGTERM or SIGINT, when its standard input (a pipe) closes, or after --lifetime seconds.
Imported, `Emulator(EmulatorOptions(...)).start()` runs it on a thread of the caller's process.
"""

import argparse
import dataclasses
import heapq
import itertools
import json
import os
import selectors
import signal
import stat
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import net_policy  # noqa: E402
from address_takeover import AddressTakeover  # noqa: E402
from event_log import EventLog  # noqa: E402
from gige_camera import GigeCamera  # noqa: E402
from scenario import Scenario, ScenarioError  # noqa: E402
from varrik_camera import VarrikCamera  # noqa: E402

DEFAULT_LIFETIME_S = 120.0
MAX_LIFETIME_S = 3600.0
LOOP_PERIOD_S = 0.05
DATAGRAMS_PER_WAKEUP = 64
GENICAM_XML = os.path.join(HERE, "genicam.xml")


class EmulatorError(Exception):
    pass


@dataclasses.dataclass
class EmulatorOptions:
    ip: str
    family: str = "gige"
    scenario: object = None            # Scenario, dict, JSON text or file path
    netns_ok: bool = False
    broadcast: bool = False
    lifetime_s: float = DEFAULT_LIFETIME_S
    gvcp_port: int = 3956
    varrik_port: int = 8088
    identity: dict = dataclasses.field(default_factory=dict)
    discovery_form: str = None
    event_log: str = None
    verbose: bool = False


def _scenario_of(value):
    if isinstance(value, Scenario):
        return value
    if isinstance(value, dict) or value is None:
        return Scenario(value)
    return Scenario.load(value)


class Emulator:
    def __init__(self, options, clock=time.monotonic):
        if options.family not in ("gige", "varrik"):
            raise EmulatorError("family must be gige or varrik")
        if not 0 < options.lifetime_s <= MAX_LIFETIME_S:
            raise EmulatorError("lifetime must be above 0 and at most %d s" % MAX_LIFETIME_S)
        try:
            net_policy.check_address(options.ip, options.netns_ok)
            if options.broadcast:
                net_policy.check_broadcast(options.netns_ok)
        except (net_policy.PolicyError, ValueError) as error:
            raise EmulatorError(str(error)) from None
        self.options = options
        self._clock = clock
        self._start = clock()
        self.scenario = _scenario_of(options.scenario)
        if options.discovery_form:
            self.scenario.discovery["form"] = options.discovery_form.replace("-", "_")
        self.events = EventLog(clock, options.event_log, options.verbose)
        self._addresses = AddressTakeover(options.netns_ok)
        if options.family == "gige":
            with open(GENICAM_XML, "rb") as handle:
                xml = handle.read()
            self.camera = GigeCamera(options.ip, options.gvcp_port, self.scenario, self.events, clock,
                                     options.identity, xml, options.broadcast, self._take_address)
        else:
            self.camera = VarrikCamera(options.ip, options.varrik_port, self.scenario, self.events, clock,
                                       options.identity, options.broadcast, self._take_address)
        self._sockets = {}             # channel name -> (socket, Channel)
        self._timers = []              # heap of (due, sequence, channel name, datagram, destination)
        self._sequence = itertools.count()
        self._stop = threading.Event()
        self._thread = None
        self.stop_reason = None

    # ---- sockets ------------------------------------------------------------------------------

    def _bind(self, ip, bound_ports=None):
        """Sockets of every channel on ip; the wildcard sockets share the address socket's port.
        bound_ports: channel name -> port to use instead of the configured one (an address move)."""
        sockets = {}
        ports = dict(bound_ports or {})
        try:
            for channel in self.camera.channels():
                if channel.broadcast:
                    port = ports.get(channel.reply_channel, channel.port)
                else:
                    port = ports.get(channel.name, channel.port)
                # Address and wildcard sockets share a port only in broadcast mode.
                shared = self.options.broadcast
                try:
                    if shared and not channel.broadcast and port and net_policy.udp_port_taken(ip, port):
                        raise OSError("address already in use")
                    sock = net_policy.open_udp("" if channel.broadcast else ip, port,
                                               shared=shared, destination_info=channel.broadcast)
                except OSError as error:
                    if channel.optional:
                        self.events.emit("channel_unavailable", channel=channel.name, error=str(error))
                        continue
                    raise EmulatorError("cannot listen on %s:%d (%s): %s" % (
                        ip if not channel.broadcast else "*", port, channel.name, error)) from None
                ports[channel.name] = sock.getsockname()[1]
                sockets[channel.name] = (sock, channel)
        except EmulatorError:
            for sock, _ in sockets.values():
                sock.close()
            raise
        return sockets

    def open(self):
        if not self._sockets:
            self._sockets = self._bind(self.camera.identity.ip)
            self.camera.port = self.ports()[self.camera.channels()[0].name]
            try:
                getattr(self.camera, "start_services", lambda: None)()
            except OSError as error:
                self.close()
                raise EmulatorError("cannot start the camera's services: %s" % error) from None
        return self

    def close(self):
        for sock, _ in self._sockets.values():
            sock.close()
        self._sockets = {}
        self._addresses.release()
        self.events.close()

    def ports(self):
        return {name: sock.getsockname()[1] for name, (sock, channel) in self._sockets.items()
                if not channel.broadcast}

    def ready_info(self):
        info = self.camera.ready_info()
        info["ports"] = self.ports()
        info["broadcast"] = self.options.broadcast
        info["pid"] = os.getpid()
        return info

    # ---- the loop -----------------------------------------------------------------------------

    def elapsed_ms(self):
        return (self._clock() - self._start) * 1000.0

    def _send(self, channel_name, data, destination):
        entry = self._sockets.get(channel_name)
        if entry is None:
            return
        try:
            entry[0].sendto(data, destination)
        except OSError as error:
            self.events.emit("send_failed", destination="%s:%d" % destination, error=str(error))

    def _dispatch(self, channel, data, sender):
        for out in self.camera.handle(channel.name, data, sender, self.elapsed_ms()):
            if out.delay_s > 0:
                due = self._clock() + out.delay_s
                heapq.heappush(self._timers, (due, next(self._sequence), channel.reply_channel, out.data,
                                              out.destination))
            else:
                self._send(channel.reply_channel, out.data, out.destination)
        move = self.camera.take_move()
        if move is not None:
            self._move(*move)
            return True
        return False

    def _take_address(self, ip, netmask=None):
        """None when the camera can listen on ip (asked before it accepts a change), else why not."""
        if ip == self.camera.identity.ip:
            return None
        return self._addresses.take(ip, netmask, self.camera.identity.ip)

    def _move(self, ip, netmask=None, gateway=None):
        """Follow an accepted address change: listen on the new address, then report it. A camera that
        cannot bind there keeps its old address and says nothing of the new one."""
        old_ip = self.camera.identity.ip
        reason = ""
        if ip == old_ip:
            reason = "same address"
        else:
            try:
                new_sockets = self._bind(ip, self.ports())
            except EmulatorError as error:
                self._addresses.release(keep=old_ip)
                self.events.emit("address_change_failed", old_ip=old_ip, ip=ip, reason=str(error))
                return
            for name, (sock, channel) in list(self._sockets.items()):
                if channel.broadcast and name in new_sockets:
                    new_sockets[name][0].close()
                    new_sockets[name] = (sock, channel)   # keep the wildcard socket
                else:
                    sock.close()
            self._sockets = new_sockets
            self._addresses.release(keep=ip)
        self.camera.apply_move(ip, netmask, gateway)
        self.events.emit("address_changed", old_ip=old_ip, ip=ip, netmask=netmask, gateway=gateway,
                         bound=True, reason=reason)

    def _drain(self, sock, channel):
        """Handle the datagrams waiting on one socket; True when the sockets changed."""
        for _ in range(DATAGRAMS_PER_WAKEUP):
            try:
                data, sender, destination = net_policy.receive(sock, channel.broadcast)
            except (BlockingIOError, InterruptedError):
                return False
            except OSError as error:
                self.events.emit("receive_failed", channel=channel.name, error=str(error))
                return False
            if channel.broadcast and not net_policy.is_broadcast_destination(destination):
                continue
            try:
                if self._dispatch(channel, data, sender):
                    return True
            except Exception as error:   # a fault of the emulator must not end the test peer
                traceback.print_exc(file=sys.stderr)
                self.events.emit("internal_error", channel=channel.name, error=repr(error))
        return False

    def _run_timers(self):
        now = self._clock()
        while self._timers and self._timers[0][0] <= now:
            _, _, channel_name, data, destination = heapq.heappop(self._timers)
            self._send(channel_name, data, destination)

    def run(self, stdin_fd=None):
        """Serve until stopped, the lifetime ends or stdin_fd reaches its end; returns the reason."""
        self.open()
        deadline = self._start + self.options.lifetime_s
        reason = None
        with selectors.DefaultSelector() as selector:
            registered = None
            if stdin_fd is not None:
                selector.register(stdin_fd, selectors.EVENT_READ, None)
            while reason is None:
                if registered is not self._sockets:
                    for key in list(selector.get_map().values()):
                        if key.data is not None:
                            selector.unregister(key.fileobj)
                    for name, (sock, channel) in self._sockets.items():
                        selector.register(sock, selectors.EVENT_READ, (sock, channel))
                    registered = self._sockets
                now = self._clock()
                if self._stop.is_set():
                    reason = "stopped"
                    break
                if now >= deadline:
                    reason = "lifetime"
                    break
                self._run_timers()
                timeout = min(LOOP_PERIOD_S, deadline - now)
                if self._timers:
                    timeout = max(0.0, min(timeout, self._timers[0][0] - now))
                for key, _ in selector.select(timeout):
                    if key.data is None:
                        if not os.read(stdin_fd, 4096):
                            reason = "stdin closed"
                            selector.unregister(stdin_fd)
                            stdin_fd = None
                        continue
                    if self._drain(*key.data):
                        break
                self.camera.tick()
        self._run_timers()
        getattr(self.camera, "stop_streams", lambda: None)()
        self.stop_reason = reason
        self.events.emit("stopped", reason=reason, counts=self.camera.counts())
        return reason

    # ---- in-process use -----------------------------------------------------------------------

    def start(self):
        self.open()
        self._thread = threading.Thread(target=self.run, name="camera-emulator", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join()
            self._thread = None
        self.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


# ---- command line -----------------------------------------------------------------------------

def _stdin_to_watch():
    """fd 0 when it is a pipe, socket or terminal (its end stops the emulator); else None."""
    try:
        mode = os.fstat(0).st_mode
    except OSError:
        return None
    if stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode) or (stat.S_ISCHR(mode) and os.isatty(0)):
        return 0
    return None


def _status_number(text):
    return int(text, 0)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Camera emulator for the SDK tests.")
    parser.add_argument("--ip", required=True, help="address to listen on (loopback unless --netns-ok)")
    parser.add_argument("--family", choices=("gige", "varrik"), default="gige")
    parser.add_argument("--scenario", help="scenario: a JSON text or a JSON file")
    parser.add_argument("--netns-ok", action="store_true",
                        help="running inside the test's own network namespace: any address is allowed")
    parser.add_argument("--broadcast", action="store_true",
                        help="also answer broadcasts on a wildcard socket (needs --netns-ok)")
    parser.add_argument("--lifetime", type=float, default=DEFAULT_LIFETIME_S, help="seconds before it stops")
    parser.add_argument("--gvcp-port", type=int, default=3956)
    parser.add_argument("--varrik-port", type=int, default=8088)
    parser.add_argument("--mac")
    parser.add_argument("--serial")
    parser.add_argument("--camera-id")
    parser.add_argument("--model-code", type=int)
    parser.add_argument("--firmware")
    parser.add_argument("--netmask")
    parser.add_argument("--gateway")
    parser.add_argument("--discovery-form", choices=("ack", "register-image"))
    parser.add_argument("--drop-every", type=int, metavar="N", help="lose every Nth control request")
    parser.add_argument("--silent", action="store_true", help="answer nothing at all")
    parser.add_argument("--error-status", type=_status_number, metavar="STATUS",
                        help="answer every control request with this status")
    parser.add_argument("--deny-privilege", action="store_true", help="refuse every take-control write")
    parser.add_argument("--delay-ms", type=int, help="answer every request this much later")
    parser.add_argument("--event-log", help="append events as JSON lines to this file")
    parser.add_argument("--ignore-stdin", action="store_true", help="do not stop when stdin closes")
    parser.add_argument("--verbose", action="store_true", help="print every event on stderr")
    return parser.parse_args(argv)


def options_from_arguments(args):
    scenario = Scenario.load(args.scenario)
    if args.drop_every:
        scenario.add_rule({"command": "CONTROL", "action": "drop", "every": args.drop_every})
    if args.error_status is not None:
        scenario.add_rule({"command": "CONTROL", "action": "status", "status": args.error_status})
    if args.delay_ms:
        scenario.add_rule({"command": "ANY", "action": "delay", "delay_ms": args.delay_ms})
    if args.silent:
        scenario.add_rule({"command": "ANY", "action": "drop"})
    if args.deny_privilege:
        scenario.deny_privilege()
    identity = {key: getattr(args, key) for key in
                ("mac", "serial", "camera_id", "model_code", "firmware", "netmask", "gateway")
                if getattr(args, key) is not None}
    return EmulatorOptions(
        ip=args.ip, family=args.family, scenario=scenario, netns_ok=args.netns_ok, broadcast=args.broadcast,
        lifetime_s=args.lifetime, gvcp_port=args.gvcp_port, varrik_port=args.varrik_port, identity=identity,
        discovery_form=args.discovery_form, event_log=args.event_log, verbose=args.verbose)


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    try:
        emulator = Emulator(options_from_arguments(args)).open()
    except (EmulatorError, ScenarioError, OSError, ValueError, KeyError) as error:
        print("camera_emulator: error: %s" % error, file=sys.stderr, flush=True)
        return 1
    stop = lambda signum, frame: emulator._stop.set()   # noqa: E731
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("READY " + json.dumps(emulator.ready_info(), sort_keys=True), flush=True)
    try:
        reason = emulator.run(None if args.ignore_stdin else _stdin_to_watch())
    finally:
        emulator.close()
    print("camera_emulator: stopped (%s)" % reason, file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
