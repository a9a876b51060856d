"""When the server last had something to do, for its idle time-out."""

import threading
import time


class Activity:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._last = time.monotonic()
        self._running = 0

    def touch(self) -> None:
        with self._lock:
            self._last = time.monotonic()

    def action_started(self) -> None:
        with self._lock:
            self._running += 1

    def action_ended(self) -> None:
        with self._lock:
            self._running -= 1
            self._last = time.monotonic()

    def idle_seconds(self) -> float:
        """Seconds since the last connection, frame or action; 0 while an action runs."""
        with self._lock:
            return 0.0 if self._running else time.monotonic() - self._last
