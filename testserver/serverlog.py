"""The server's diagnostic lines, on standard error.

Callers pass only names, numbers and fixed texts; nothing a client sends as a
credential is ever handed to this function.
"""

import sys
import threading

_lock = threading.Lock()


def note(text: str) -> None:
    with _lock:
        print(f"testserver: {text}", file=sys.stderr, flush=True)


def shown(text, limit: int = 80) -> str:
    """A client's text as a log line may hold it: quoted, escaped, cut to a sane length."""
    quoted = repr(text)
    return quoted if len(quoted) <= limit else quoted[:limit] + "..."
