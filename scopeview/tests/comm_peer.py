#!/usr/bin/env python3
"""A socket peer of the communication tool's tests, driven line by line on stdin.

Each command line gets one answer line on stdout: "ok ..." or "err ...". Bytes travel as hex.
  tcp NAME HOST PORT [SRCPORT]     connect (from SRCPORT when given)  -> ok LOCALPORT | err ERRNO
  listen NAME HOST PORT            TCP listener                        -> ok PORT
  accept NAME LISTENER SECONDS     take one client                     -> ok PEERKEY | err timeout
  udp NAME HOST PORT               bound datagram socket               -> ok PORT
  send NAME HEX                    all bytes on a stream               -> ok COUNT
  sendto NAME HOST PORT HEX        one datagram                        -> ok COUNT
  recv NAME COUNT SECONDS          until COUNT bytes, the peer closes or the time passes -> ok HEX
  recvfrom NAME SECONDS            one datagram                        -> ok HEX | err timeout
  recvtimes NAME COUNT SECONDS     COUNT datagrams: their arrival gaps -> ok MS,MS,... HEX-OF-LAST
  eof NAME SECONDS                 waits for the peer to close          -> ok | err timeout
  close NAME                       plain close                         -> ok
  reset NAME                       close with a reset (linger 0)       -> ok
  quit
Everything stops when stdin closes.
"""
import errno
import select
import socket
import struct
import sys
import time

socks = {}


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def recv_until(sock, count, seconds):
    data = b""
    deadline = time.monotonic() + seconds
    while len(data) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([sock], [], [], left)
        if not ready:
            break
        try:
            chunk = sock.recv(count - len(data))
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def run(words):
    cmd, args = words[0], words[1:]
    if cmd == "tcp":
        name, host, port = args[0], args[1], int(args[2])
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if len(args) > 3:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind(("127.0.0.1", int(args[3])))
        sock.settimeout(5)
        try:
            sock.connect((host, port))
        except OSError as error:
            sock.close()
            return "err %d" % (error.errno or errno.ETIMEDOUT)
        sock.settimeout(None)
        socks[name] = sock
        return "ok %d" % sock.getsockname()[1]
    if cmd == "listen":
        name, host, port = args[0], args[1], int(args[2])
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((host, port))
        sock.listen(64)
        socks[name] = sock
        return "ok %d" % sock.getsockname()[1]
    if cmd == "accept":
        name, listener, seconds = args[0], socks[args[1]], float(args[2])
        ready, _, _ = select.select([listener], [], [], seconds)
        if not ready:
            return "err timeout"
        sock, peer = listener.accept()
        socks[name] = sock
        return "ok %s:%d" % peer
    if cmd == "udp":
        name, host, port = args[0], args[1], int(args[2])
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((host, port))
        socks[name] = sock
        return "ok %d" % sock.getsockname()[1]
    if cmd == "send":
        data = bytes.fromhex(args[1]) if len(args) > 1 else b""
        socks[args[0]].sendall(data)
        return "ok %d" % len(data)
    if cmd == "sendto":
        data = bytes.fromhex(args[3]) if len(args) > 3 else b""
        return "ok %d" % socks[args[0]].sendto(data, (args[1], int(args[2])))
    if cmd == "recv":
        return "ok " + recv_until(socks[args[0]], int(args[1]), float(args[2])).hex()
    if cmd == "recvfrom":
        sock = socks[args[0]]
        ready, _, _ = select.select([sock], [], [], float(args[1]))
        if not ready:
            return "err timeout"
        return "ok " + sock.recvfrom(65536)[0].hex()
    if cmd == "recvtimes":
        sock, count, deadline = socks[args[0]], int(args[1]), time.monotonic() + float(args[2])
        times, last = [], b""
        while len(times) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([sock], [], [], deadline - time.monotonic())
            if ready:
                last = sock.recvfrom(65536)[0]
                times.append(time.monotonic())
        gaps = ["%.1f" % ((b - a) * 1000) for a, b in zip(times, times[1:])]
        return "ok %d %s %s" % (len(times), ",".join(gaps) or "-", last.hex() or "-")
    if cmd == "eof":
        sock = socks[args[0]]
        deadline = time.monotonic() + float(args[1])
        while time.monotonic() < deadline:
            ready, _, _ = select.select([sock], [], [], deadline - time.monotonic())
            if ready:
                try:
                    if not sock.recv(65536):
                        return "ok"
                except OSError:
                    return "ok"
        return "err timeout"
    if cmd in ("close", "reset"):
        sock = socks.pop(args[0])
        if cmd == "reset":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        return "ok"
    return "err unknown command"


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        try:
            answer(run(words))
        except (OSError, KeyError, ValueError, IndexError) as error:
            answer("err %s" % error)


if __name__ == "__main__":
    main()
