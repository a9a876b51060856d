"""How long the server has had no connection open, for its idle time-out.

Only time without any open connection counts: a client that holds a
connection open, however quiet, keeps the server.  A connection that never
logs in is closed after the login time, so it cannot hold the server for ever.
"""

import threading
import time


class Activity:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._last = time.monotonic()
        self._open = 0

    def connection_opened(self) -> None:
        with self._lock:
            self._open += 1

    def connection_closed(self) -> None:
        with self._lock:
            self._open -= 1
            self._last = time.monotonic()

    def idle_seconds(self) -> float:
        """Seconds since the last connection closed (or the server started); 0 while one is open."""
        with self._lock:
            return 0.0 if self._open else time.monotonic() - self._last
