"""Events of an emulated camera: kept in memory for tests in this process, optionally written as
JSON lines to a file for tests that run the emulator as a subprocess, and printed when verbose.
"""

import json
import sys
import threading


class EventLog:
    def __init__(self, clock, path=None, verbose=False, stream=None):
        self._clock = clock
        self._start = clock()
        self._verbose = verbose
        self._stream = stream if stream is not None else sys.stderr
        self._lock = threading.Condition()   # guards _events
        self._events = []
        self._file = open(path, "a", encoding="utf-8", buffering=1) if path else None

    def emit(self, event_name, /, **fields):
        event = {"t": round(self._clock() - self._start, 4), "event": event_name}
        event.update(fields)
        with self._lock:
            self._events.append(event)
            self._lock.notify_all()
        line = json.dumps(event, sort_keys=False)
        if self._file is not None:
            self._file.write(line + "\n")
        if self._verbose:
            print("emulator: " + line, file=self._stream, flush=True)
        return event

    def events(self, name=None):
        with self._lock:
            return [event for event in self._events if name is None or event["event"] == name]

    def wait_for(self, predicate, timeout):
        """The first event (old or new) for which predicate holds, or None after timeout seconds."""
        if isinstance(predicate, str):
            wanted = predicate
            predicate = lambda event: event["event"] == wanted   # noqa: E731
        with self._lock:
            found = []

            def ready():
                found[:] = [event for event in self._events if predicate(event)][:1]
                return bool(found)

            self._lock.wait_for(ready, timeout)
            return found[0] if found else None

    def close(self):
        if self._file is not None:
            self._file.close()
            self._file = None
