"""The TCP file channel of the emulated camera (port 9900): uploads checked against their MD5 digest and
kept, downloads served from the scenario's files and from the camera's JSON texts.

Every message is little-endian and answered before the next one comes (lock-step):
  begin    88 bytes  reqid, msg_type (0 upload, 6 download request), msg_index, file_type, u64 length,
                     64-byte digest text
  data     16 bytes  reqid, 1, msg_index, msg_len, then msg_len bytes
  end      12 bytes  reqid, 2, 0
  answer   16 bytes  reqid, msg_type, msg_index, s32 errcode (0 accepted)
A download goes request, answer, the camera's 88-byte head (its own reqid, 0, index, file_type, length as
HIGH then LOW 32-bit word, digest), the host's answer, then data messages each answered by the host.

Uploads of types 20 and 21 replace the filter and algorithm texts; downloads of 20 to 23 serve the
texts. A text longer than its 3072-byte memory block is kept here, and READMEM of that block is refused.

The scenario's "files" section:
  {"store_dir": DIR,                        uploads are written there as upload_<n>_type<t>.bin
   "downloads": {"7": ENTRY, ...},          file type -> contents (memory-entry form: text, hex, file...)
   "texts": {"22": ENTRY, ...},             a JSON text of type 20-23 replacing the camera's
   "chunk": 65536,                          bytes per downloaded data message
   "faults": [{"type": 7, "action": "error_code"|"wrong_md5"|"close", "stage": "begin"|"data"|"end",
               "code": 1, "after_bytes": 100, "times": 1}]}
A wrong_md5 rule announces another digest for a download; close ends the connection at the stage
(in a download after after_bytes data bytes); error_code answers the stage's message with code.
"""

import hashlib
import os
import socket
import struct
import threading

PORT = 9900
TEXT_BLOCK_BYTES = 3072
# File type -> the memory block that holds that text.
TEXT_TYPES = {20: "FILTER_MEM_ADDR", 21: "ALGOR_PARAM_ADDR", 22: "CAPABILITY_ADDR", 23: "FUNC_CAPABILITY_ADDR"}
FAULT_ACTIONS = ("error_code", "wrong_md5", "close")
FAULT_STAGES = ("begin", "data", "end")
SECTION_KEYS = ("store_dir", "downloads", "texts", "chunk", "faults")
FAULT_KEYS = ("type", "action", "stage", "code", "after_bytes", "times")
IO_TIMEOUT_S = 10.0
MAX_MESSAGE = 64 << 20


class FilesScenarioError(ValueError):
    pass


class _Closed(Exception):
    pass


def _number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


class FileSettings:
    """The scenario's "files" section, checked; entry_bytes turns a memory-entry form into bytes."""

    def __init__(self, entry, entry_bytes):
        entry = dict(entry or {})
        unknown = sorted(set(entry) - set(SECTION_KEYS))
        if unknown:
            raise FilesScenarioError("files: unknown key(s) %s" % ", ".join(unknown))
        self.store_dir = entry.get("store_dir")
        self.chunk = max(1, _number(entry.get("chunk", 65536)))
        self.downloads = {_number(k): entry_bytes("files.downloads[%s]" % k, v)
                          for k, v in dict(entry.get("downloads", {})).items()}
        self.texts = {}
        for key, value in dict(entry.get("texts", {})).items():
            if _number(key) not in TEXT_TYPES:
                raise FilesScenarioError("files.texts: %s is not a text type (20-23)" % key)
            self.texts[_number(key)] = entry_bytes("files.texts[%s]" % key, value)
        self.faults = []
        for index, fault in enumerate(entry.get("faults", [])):
            unknown = sorted(set(fault) - set(FAULT_KEYS))
            if unknown or fault.get("action") not in FAULT_ACTIONS or fault.get("stage", "begin") not in FAULT_STAGES:
                raise FilesScenarioError("files.faults[%d]: bad rule %r" % (index, fault))
            self.faults.append({
                "type": None if fault.get("type") is None else _number(fault["type"]),
                "action": fault["action"], "stage": fault.get("stage", "begin"),
                "code": _number(fault.get("code", 1)), "after_bytes": _number(fault.get("after_bytes", 0)),
                "times": None if fault.get("times") is None else _number(fault["times"]), "fired": 0,
            })


class FileChannel:
    """Serves port 9900 of the camera's address on threads of its own until stopped."""

    def __init__(self, camera_ip, model, settings, events):
        self._ip = camera_ip
        self._model = model
        self.settings = settings
        self._events = events
        self._lock = threading.Lock()     # guards the texts, the fault counts and the upload count
        self._long_texts = {}             # block name -> text longer than its block
        self._uploads = 0
        self._stop = threading.Event()
        self._server = None
        self._threads = []
        for file_type, text in settings.texts.items():
            self._store_text(file_type, text)

    # ---- the camera's texts -------------------------------------------------------------------

    def _store_text(self, file_type, text):
        name = TEXT_TYPES[file_type]
        block = self._model.block_named(name)
        with self._lock:
            if len(text) > TEXT_BLOCK_BYTES:
                self._long_texts[name] = bytes(text)
                return
            self._long_texts.pop(name, None)
        block.data[:] = bytes(len(block.data))
        block.data[:len(text)] = text

    def _text(self, file_type):
        name = TEXT_TYPES[file_type]
        with self._lock:
            if name in self._long_texts:
                return self._long_texts[name]
        data = bytes(self._model.block_named(name).data)
        return data.split(b"\0", 1)[0]

    def text_written(self, address):
        """A memory write at a block's start replaced its text: a long text kept here goes."""
        with self._lock:
            for name in list(self._long_texts):
                if self._model.block_named(name).start == address:
                    del self._long_texts[name]

    def refuses_read(self, address):
        """READMEM of a block whose text is longer than the block: refused."""
        with self._lock:
            names = set(self._long_texts)
        return any(self._model.block_named(name).start == address for name in names)

    # ---- server -------------------------------------------------------------------------------

    def start(self):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((self._ip(), PORT))
        server.listen(8)
        self._server = server
        thread = threading.Thread(target=self._accept_loop, name="file-channel", daemon=True)
        thread.start()
        self._threads.append(thread)

    def stop(self):
        self._stop.set()
        if self._server is not None:
            try:
                self._server.shutdown(socket.SHUT_RDWR)   # wakes the blocking accept
            except OSError:
                pass
        for thread in list(self._threads):
            if thread is not threading.current_thread():
                thread.join(IO_TIMEOUT_S + 1)
        if self._server is not None:
            self._server.close()
            self._server = None

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                conn, peer = self._server.accept()
            except OSError:
                return
            if self._stop.is_set():
                conn.close()
                return
            self._events.emit("file_connection", peer="%s:%d" % peer)
            thread = threading.Thread(target=self._serve, args=(conn,), name="file-transfer", daemon=True)
            thread.start()
            self._threads = [t for t in self._threads if t.is_alive()] + [thread]

    def _serve(self, conn):
        conn.settimeout(IO_TIMEOUT_S)
        try:
            begin = self._read(conn, 88)
            reqid, msg_type, index, file_type, length = struct.unpack_from("<IIIIQ", begin)
            digest = begin[24:88].split(b"\0", 1)[0].decode("ascii", "replace")
            if msg_type == 0:
                self._upload(conn, reqid, index, file_type, length, digest)
            elif msg_type == 6:
                self._download(conn, reqid, index, file_type)
            else:
                self._answer(conn, reqid, msg_type, index, -1)
        except (_Closed, OSError, struct.error):
            pass
        finally:
            conn.close()

    # ---- faults -------------------------------------------------------------------------------

    def _fault(self, file_type, stage, actions=("error_code", "close")):
        with self._lock:
            for fault in self.settings.faults:
                if fault["type"] not in (None, file_type) or fault["action"] not in actions:
                    continue
                if fault["action"] != "wrong_md5" and fault["stage"] != stage:
                    continue
                if fault["times"] is not None and fault["fired"] >= fault["times"]:
                    continue
                fault["fired"] += 1
                return dict(fault)
        return None

    # ---- wire ---------------------------------------------------------------------------------

    def _read(self, conn, count):
        data = bytearray()
        while len(data) < count and not self._stop.is_set():
            chunk = conn.recv(count - len(data))
            if not chunk:
                raise _Closed()
            data += chunk
        if len(data) < count:
            raise _Closed()
        return bytes(data)

    @staticmethod
    def _answer(conn, reqid, msg_type, index, code):
        conn.sendall(struct.pack("<IIIi", reqid, msg_type, index, code))

    def _refuse(self, conn, reqid, msg_type, index, file_type, stage):
        """Applies a fault of this stage; True when the transfer ends here."""
        fault = self._fault(file_type, stage)
        if fault is None:
            return False
        self._events.emit("file_fault", file_type=file_type, stage=stage, action=fault["action"])
        if fault["action"] == "error_code":
            self._answer(conn, reqid, msg_type, index, fault["code"])
            return True
        if fault["action"] == "close":
            conn.close()
            raise _Closed()
        return False

    # ---- upload -------------------------------------------------------------------------------

    def _upload(self, conn, reqid, index, file_type, length, digest):
        if self._refuse(conn, reqid, 0, index, file_type, "begin"):
            return
        self._answer(conn, reqid, 0, index, 0)
        data = bytearray()
        while True:
            head = self._read(conn, 12)
            rid, msg_type, msg_index = struct.unpack("<III", head)
            if msg_type == 2:
                break
            if msg_type != 1:
                self._answer(conn, rid, msg_type, msg_index, -1)
                return
            msg_len, = struct.unpack("<I", self._read(conn, 4))
            if msg_len > MAX_MESSAGE:
                return
            data += self._read(conn, msg_len)
            if self._refuse(conn, rid, 1, msg_index, file_type, "data"):
                return
            self._answer(conn, rid, 1, msg_index, 0)
        received = hashlib.md5(bytes(data)).hexdigest()
        if self._refuse(conn, reqid, 2, 0, file_type, "end"):
            return
        if received != digest:
            self._events.emit("file_refused", file_type=file_type, reason="md5", md5=received, announced=digest)
            self._answer(conn, reqid, 2, 0, 5)
            return
        with self._lock:
            self._uploads += 1
            number = self._uploads
        stored = None
        if self.settings.store_dir:
            stored = os.path.join(self.settings.store_dir, "upload_%d_type%d.bin" % (number, file_type))
            with open(stored, "wb") as handle:
                handle.write(data)
        if file_type in (20, 21):
            self._store_text(file_type, bytes(data))
        self._events.emit("file_uploaded", file_type=file_type, index=index, length=len(data), md5=received,
                          announced_length=length, stored=stored)
        self._answer(conn, reqid, 2, 0, 0)

    # ---- download -----------------------------------------------------------------------------

    def _download(self, conn, reqid, index, file_type):
        if file_type in TEXT_TYPES:
            data = self._text(file_type)
        else:
            data = self.settings.downloads.get(file_type)
        if data is None:
            self._events.emit("file_refused", file_type=file_type, reason="no such file")
            self._answer(conn, reqid, 6, index, 2)
            return
        if self._refuse(conn, reqid, 6, index, file_type, "begin"):
            return
        self._answer(conn, reqid, 6, index, 0)
        digest = hashlib.md5(data).hexdigest()
        fault = self._fault(file_type, "data", ("close", "wrong_md5"))
        if fault is not None and fault["action"] == "wrong_md5":
            digest = hashlib.md5(data + b"x").hexdigest()
        camera_id = (reqid * 7 + 1) & 0xFFFFFFFF or 1
        head = struct.pack("<IIIIII", camera_id, 0, index, file_type, len(data) >> 32, len(data) & 0xFFFFFFFF)
        conn.sendall(head + digest.encode("ascii").ljust(64, b"\0"))
        self._read(conn, 16)
        sent = 0
        message = 0
        while sent < len(data):
            piece = data[sent:sent + self.settings.chunk]
            if fault is not None and fault["action"] == "close" and sent + len(piece) > fault["after_bytes"]:
                cut = max(0, fault["after_bytes"] - sent)
                conn.sendall(struct.pack("<IIII", camera_id, 1, message, len(piece)) + piece[:cut])
                self._events.emit("file_fault", file_type=file_type, stage="data", action="close")
                conn.close()
                raise _Closed()
            conn.sendall(struct.pack("<IIII", camera_id, 1, message, len(piece)) + piece)
            sent += len(piece)
            message += 1
            if sent < len(data) or fault is None or fault["action"] != "wrong_md5":
                self._read(conn, 16)
        self._events.emit("file_downloaded", file_type=file_type, index=index, length=len(data),
                          md5=hashlib.md5(data).hexdigest())
