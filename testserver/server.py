"""The Qor test server: a process of its own on 127.0.0.1.

It prints "PORT <n>" as its first line on standard output, serves each
client connection on a thread of its own and stops when its standard input
reaches end of file (its starter went away) or after the idle time-out,
which counts only time in which no connection is open.
"""

import itertools
import os
import socket
import sys
import threading

import options as command_line
from activity import Activity
from connection import Connection
from credentials import UserTable
from login import LoginPolicy
from schema import load_schema
from serverlog import note

# More connections than any test opens at once; a runaway client cannot
# make the server take more.
MAX_CONNECTIONS = 64


class Server:
    def __init__(self, qor, policy: LoginPolicy, idle_seconds: float) -> None:
        self.qor = qor
        self.policy = policy
        self.activity = Activity()
        self._idle_seconds = idle_seconds
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._connections = set()
        self._stopping = threading.Event()
        self._listener = socket.create_server(("127.0.0.1", 0))

    @property
    def port(self) -> int:
        return self._listener.getsockname()[1]

    def forget(self, connection) -> None:
        with self._lock:
            if connection not in self._connections:
                return
            self._connections.discard(connection)
        self.activity.connection_closed()

    def run(self) -> None:
        threading.Thread(target=self._accept, daemon=True, name="accept").start()
        threading.Thread(target=self._watch_stdin, daemon=True, name="stdin").start()
        while not self._stopping.is_set():
            remaining = self._idle_seconds - self.activity.idle_seconds()
            if remaining <= 0:
                note("idle time-out")
                break
            self._stopping.wait(min(remaining, 1.0))
        self._shut_down()

    def _watch_stdin(self) -> None:
        # The raw descriptor, not sys.stdin: a daemon thread blocked inside a
        # buffered reader would abort the interpreter when it shuts down.
        try:
            while os.read(sys.stdin.fileno(), 4096):
                pass
        except (OSError, ValueError):
            pass
        note("standard input closed")
        self._stopping.set()

    def _accept(self) -> None:
        while True:
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return  # the listener was closed: the server is stopping
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            connection = Connection(sock, next(self._ids), self)
            with self._lock:
                full = len(self._connections) >= MAX_CONNECTIONS
                if not full:
                    self._connections.add(connection)
                    self.activity.connection_opened()
            if full:
                note("too many connections; one refused")
                sock.close()
                continue
            threading.Thread(target=connection.serve, daemon=True,
                             name=f"connection-{connection.connection_id}").start()

    def _shut_down(self) -> None:
        note("stopping")
        self._listener.close()
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            connection.close("server stopping")


def main(argv: list[str] | None = None) -> int:
    options = command_line.parse(argv)
    users = UserTable()
    try:
        for name, password in options.user:
            users.add(name, password)
    except ValueError as error:
        raise SystemExit(f"server.py: {error}") from None
    policy = LoginPolicy(users, options.allow_anonymous, frozenset(options.refuse_locale))
    server = Server(load_schema(options.schema_dir), policy, options.idle)
    print(f"PORT {server.port}", flush=True)
    note(f"listening on 127.0.0.1:{server.port}")
    server.run()
    return 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    sys.stderr.flush()
    # Leave without interpreter shutdown: connection threads may still be
    # unwinding, and a daemon thread caught inside a buffered stream during
    # shutdown aborts the process instead of letting it exit cleanly.
    os._exit(status)
