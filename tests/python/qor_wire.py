"""A small client of the Qor framing, for tests that talk to the test server.

It shares no code with the server: the framing and the encoded-password form
are written here again from their description, so that a mistake on one side
shows up as a failing test instead of cancelling out.
"""

import base64
import hashlib
import importlib
import pathlib
import socket
import struct
import sys
from typing import NamedTuple

HEADER = struct.Struct("<4sIIII")
MAGIC = b"QORF"
MAX_PAYLOAD = 16 * 1024 * 1024

TYPE_IDENT, TYPE_REQUEST, TYPE_RESPONSE = 1, 2, 3
TAG_IDENT, TAG_CLIENT, TAG_CONTROL, TAG_DATA = 1, 2, 3, 4
COMMAND_STOP = 2

# The status code of a refused locale, read as a signed 32-bit number.
LOCALE_REFUSED_CODE = 0x803FE819 - (1 << 32)


def load_schema(build_dir: pathlib.Path):
    where = pathlib.Path(build_dir) / "schema" / "python"
    if not (where / "qor_pb2.py").is_file():
        raise RuntimeError(f"{where / 'qor_pb2.py'} is missing: build the project first")
    if str(where) not in sys.path:
        sys.path.insert(0, str(where))
    return importlib.import_module("qor_pb2")


def encode_password(plain: str) -> str:
    digest = hashlib.sha256(b"qor-kiv002:" + plain.encode()).digest()
    return "{KIV002}" + base64.b64encode(digest).decode()


def authinfo_token(entries: list[str]) -> bytes:
    """Authinfo entries as the login carries them: each followed by a NUL byte."""
    return b"".join(entry.encode() + b"\0" for entry in entries)


class Frame(NamedTuple):
    type: int
    tag: int
    flags: int
    payload: bytes


def header(type_: int, tag: int, flags: int, length: int, magic: bytes = MAGIC) -> bytes:
    return HEADER.pack(magic, type_, tag, flags, length)


class WireClient:
    def __init__(self, qor, host: str, port: int, timeout: float = 10.0) -> None:
        self.qor = qor
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        self.sock.close()

    # -- frames

    def send_raw(self, data: bytes) -> None:
        self.sock.sendall(data)

    def send_frame(self, type_: int, tag: int, payload: bytes = b"", flags: int = 0) -> None:
        self.send_raw(header(type_, tag, flags, len(payload)) + payload)

    def _read(self, count: int) -> bytes | None:
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def recv_frame(self) -> Frame | None:
        """The next frame, or None when the server closed the connection."""
        try:
            head = self._read(HEADER.size)
            if head is None:
                return None
            magic, type_, tag, flags, length = HEADER.unpack(head)
            assert magic == MAGIC and length <= MAX_PAYLOAD, head
            payload = self._read(length) if length else b""
        except ConnectionResetError:
            return None
        return None if payload is None else Frame(type_, tag, flags, payload)

    def closed_by_server(self) -> bool:
        """True when the server closes the connection (before the socket time-out)."""
        return self.recv_frame() is None

    # -- login

    def login(self, user: str | None = None, password: str | None = None, *, authinfo=None,
              locale: str | None = None, session: str | None = None, nworkers: int | None = None,
              kind=None):
        """Send an IdentExchange and return the server's answer (None if it just closed)."""
        qor = self.qor
        ident = qor.IdentExchange()
        if kind is not None:
            ident.type = kind
        elif authinfo is not None:
            ident.type = qor.IdentTokenQOR
        elif user is None:
            ident.type = qor.IdentAnonymous
        else:
            ident.type = qor.IdentUserPass
        if user is not None:
            ident.userid = user
        if password is not None:
            ident.password = password
        if authinfo is not None:
            ident.token = authinfo_token(authinfo)
        if locale is not None:
            ident.locale = locale
        if session is not None:
            ident.uuid = session
        if nworkers is not None:
            ident.number_of_nodes = nworkers
        self.send_frame(TYPE_IDENT, TAG_IDENT, ident.SerializeToString())
        frame = self.recv_frame()
        if frame is None:
            return None
        assert (frame.type, frame.tag) == (TYPE_IDENT, TAG_IDENT), frame
        answer = qor.IdentExchange()
        answer.ParseFromString(frame.payload)
        return answer

    # -- actions

    def invoke(self, action: str, parameters=()) -> None:
        request = self.qor.Request(action_name=action)
        request.parameters.extend(parameters)
        self.send_frame(TYPE_REQUEST, TAG_CLIENT, request.SerializeToString())

    def stop(self) -> None:
        self.send_frame(TYPE_REQUEST, TAG_CONTROL, flags=COMMAND_STOP)

    def next_message(self):
        """The next frame decoded: ("response", Response), ("data", Request) or None when closed."""
        frame = self.recv_frame()
        if frame is None:
            return None
        if (frame.type, frame.tag) == (TYPE_RESPONSE, TAG_CLIENT):
            message = self.qor.Response()
            kind = "response"
        elif (frame.type, frame.tag) == (TYPE_REQUEST, TAG_DATA):
            message = self.qor.Request()
            kind = "data"
        else:
            raise AssertionError(f"unexpected frame {frame}")
        message.ParseFromString(frame.payload)
        return kind, message

    def responses(self, limit: int = 1000) -> list:
        """The responses of one action, up to the one with a disposition (or until the server closes)."""
        got = []
        for _ in range(limit):
            message = self.next_message()
            if message is None:
                return got
            kind, response = message
            assert kind == "response", message
            got.append(response)
            if response.HasField("disposition"):
                return got
        raise AssertionError("no disposition")

    def call(self, action: str, parameters=()):
        """Invoke an action and return its last response (the one with the disposition)."""
        self.invoke(action, parameters)
        replies = self.responses()
        assert replies and replies[-1].HasField("disposition"), replies
        return replies[-1]

    def send_data_answer(self, response) -> None:
        self.send_frame(TYPE_RESPONSE, TAG_DATA, response.SerializeToString())


# -- values


def value(qor, key: str | None, kind: str, content=None, children=()):
    """A qor.Value of the type named `kind` ("INT32", "STRING", "VALUE_LIST", ...)."""
    result = qor.Value(type=qor.Value.Type.Value(kind))
    if key is not None:
        result.key = key
    if kind in ("INT32", "INT64", "BOOLEAN", "DATE", "TIME", "DATETIME"):
        result.int64_value = int(content)
    elif kind == "DOUBLE":
        result.double_value = content
    elif kind == "STRING":
        result.string_value = content
    elif kind == "BLOB":
        result.blob_value = content
    elif kind == "VALUE_LIST":
        result.value_list_values.extend(children)
    return result


def results_by_key(response) -> dict:
    """The results of a response as {key: Python value} for the scalar types."""
    out = {}
    for item in response.results:
        if item.HasField("string_value"):
            out[item.key] = item.string_value
        elif item.HasField("double_value"):
            out[item.key] = item.double_value
        else:
            out[item.key] = item.int64_value
    return out
