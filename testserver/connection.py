"""One client connection: the login, then a reader thread and an action thread.

The reader (the connection's own thread) reads every frame: requests go to
the action thread in order, a stop command and data answers go to the action
that is running (or, when none runs yet, the next one to run). A frame that
breaks the framing or the protocol closes this connection and nothing else.
"""

import queue
import socket
import threading

from google.protobuf.message import DecodeError

import login
import replies
import runner
from action_context import ActionContext, ConnectionLost
from framing import (
    COMMAND_STOP,
    TAG_CONTROL,
    TAG_CLIENT,
    TAG_DATA,
    TAG_IDENT,
    TYPE_IDENT,
    TYPE_REQUEST,
    TYPE_RESPONSE,
    FrameError,
    PeerClosed,
    encode_frame,
    read_frame,
)
from serverlog import note, shown

# A client has this long to send its login after connecting.
LOGIN_TIMEOUT_SECONDS = 10.0


class ProtocolError(Exception):
    """A well-formed frame that has no place in the conversation."""


class Connection:
    def __init__(self, sock: socket.socket, connection_id: int, server) -> None:
        self._sock = sock
        self._server = server
        self.qor = server.qor
        self.connection_id = connection_id
        self.session: login.Session | None = None
        self._send_lock = threading.Lock()
        self._state_lock = threading.Lock()
        self._closed = False
        # Actions received and not yet finished, oldest first.
        self._unfinished: list[ActionContext] = []
        self._to_run: queue.Queue = queue.Queue()

    # -- the connection's thread

    def serve(self) -> None:
        reason = "closed by the client"
        try:
            if self._login():
                threading.Thread(target=self._run_actions, daemon=True,
                                 name=f"actions-{self.connection_id}").start()
                self._read_frames()
        except (PeerClosed, ConnectionLost):
            pass
        except (FrameError, ProtocolError, DecodeError) as error:
            reason = f"bad frame: {error}"
        except OSError as error:
            reason = f"socket error: {error.strerror or error}"
        finally:
            self.close(reason)

    def _login(self) -> bool:
        self._sock.settimeout(LOGIN_TIMEOUT_SECONDS)
        try:
            frame = read_frame(self._sock)
        except TimeoutError:
            raise ProtocolError("no login in time") from None
        self._sock.settimeout(None)
        if (frame.type, frame.tag) != (TYPE_IDENT, TAG_IDENT):
            raise ProtocolError(f"expected a login, got type {frame.type} tag {frame.tag}")
        ident = self.qor.IdentExchange()
        ident.ParseFromString(frame.payload)

        # What the login asked for beside the credentials, so that tests can
        # see what reached the server; authinfo entries only by their keys.
        keys = ", ".join(shown(key) for key in login.authinfo_keys(ident, self.qor))
        note(f"connection {self.connection_id}: login asks for locale {shown(ident.locale)}, "
             f"nworkers {ident.number_of_nodes}, authinfo keys [{keys}]")
        decision = login.decide(ident, self.qor, self._server.policy)
        answer = self.qor.IdentExchange()
        if isinstance(decision, login.Refusal):
            answer.disposition.CopyFrom(replies.disposition(
                self.qor, "ERROR", decision.reason, decision.status, decision.code or None))
            self.send(TYPE_IDENT, TAG_IDENT, answer.SerializeToString())
            note(f"connection {self.connection_id}: login of {shown(ident.userid)} refused "
                 f"({decision.reason.lower()}: {decision.status})")
            return False

        answer.disposition.CopyFrom(replies.disposition(self.qor))
        answer.uuid = decision.session_id
        answer.username = decision.user
        answer.isanonymous = decision.anonymous
        answer.connectionid = self.connection_id
        self.session = decision
        self.send(TYPE_IDENT, TAG_IDENT, answer.SerializeToString())
        note(f"connection {self.connection_id}: {shown(decision.user or 'anonymous')} logged in")
        return True

    def _read_frames(self) -> None:
        while True:
            frame = read_frame(self._sock)
            kind = (frame.type, frame.tag)
            if kind == (TYPE_REQUEST, TAG_CLIENT):
                request = self.qor.Request()
                request.ParseFromString(frame.payload)
                context = ActionContext(self, request)
                with self._state_lock:
                    self._unfinished.append(context)
                self._to_run.put(context)
            elif kind == (TYPE_REQUEST, TAG_CONTROL):
                self._control(frame.flags)
            elif kind == (TYPE_RESPONSE, TAG_DATA):
                answer = self.qor.Response()
                answer.ParseFromString(frame.payload)
                target = self._oldest_unfinished()
                if target is None:
                    note(f"connection {self.connection_id}: data answer without a data request, ignored")
                else:
                    target.deliver_data(answer)
            else:
                raise ProtocolError(f"unexpected frame type {frame.type} tag {frame.tag}")

    def _control(self, command: int) -> None:
        if command != COMMAND_STOP:
            note(f"connection {self.connection_id}: control command {command} ignored")
            return
        target = self._oldest_unfinished()
        if target is not None:
            target.ask_stop()

    def _oldest_unfinished(self) -> ActionContext | None:
        with self._state_lock:
            return self._unfinished[0] if self._unfinished else None

    # -- the action thread

    def _run_actions(self) -> None:
        while True:
            context = self._to_run.get()
            if context is None:
                return
            # Requests still queued when the client went away have no one to answer.
            if not self._closed:
                runner.run(context)
            with self._state_lock:
                self._unfinished.remove(context)

    # -- both threads

    def send(self, type_: int, tag: int, payload: bytes) -> None:
        frame = encode_frame(type_, tag, 0, payload)
        with self._send_lock:
            if self._closed:
                raise ConnectionLost("connection closed")
            try:
                self._sock.sendall(frame)
            except OSError as error:
                raise ConnectionLost(str(error)) from error

    def close(self, reason: str) -> None:
        with self._state_lock:
            if self._closed:
                return
            self._closed = True
            unfinished = list(self._unfinished)
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        with self._send_lock:
            self._sock.close()
        for context in unfinished:
            context.connection_lost()
        self._to_run.put(None)
        self._server.forget(self)
        note(f"connection {self.connection_id}: {reason}")
