"""The frame layer: a 20-byte header ("QORF", type, tag, flags, length) and a payload.

Both sides of a connection use these functions; a peer that breaks the
framing gets its connection closed, so every way a frame can be wrong ends in
FrameError and never in a half-read stream.
"""

import socket
import struct
from dataclasses import dataclass

MAGIC = b"QORF"
HEADER = struct.Struct("<4sIIII")
MAX_PAYLOAD = 16 * 1024 * 1024

# Message types.
TYPE_IDENT = 1
TYPE_REQUEST = 2
TYPE_RESPONSE = 3

# Message tags.
TAG_IDENT = 1
TAG_CLIENT = 2
TAG_CONTROL = 3
TAG_DATA = 4

# Control commands, carried in the flags of a control frame.
COMMAND_STOP = 2


class FrameError(Exception):
    """The peer sent something that is not a frame: bad magic, over-long, truncated."""


class PeerClosed(FrameError):
    """The peer closed the connection cleanly between two frames."""


@dataclass(frozen=True)
class Frame:
    type: int
    tag: int
    flags: int
    payload: bytes


def _read_exactly(sock: socket.socket, count: int, *, at_boundary: bool) -> bytes:
    chunks = []
    remaining = count
    while remaining:
        chunk = sock.recv(min(remaining, 1 << 20))
        if not chunk:
            if at_boundary and remaining == count:
                raise PeerClosed("connection closed")
            raise FrameError(f"truncated frame: {count - remaining} of {count} bytes")
        chunks.append(chunk)
        remaining -= len(chunk)
    return b"".join(chunks)


def read_frame(sock: socket.socket) -> Frame:
    header = _read_exactly(sock, HEADER.size, at_boundary=True)
    magic, type_, tag, flags, length = HEADER.unpack(header)
    if magic != MAGIC:
        raise FrameError(f"bad magic {magic!r}")
    if length > MAX_PAYLOAD:
        # The payload is never read: a peer that announces more than the
        # limit is not trusted to send a sane stream after it.
        raise FrameError(f"payload of {length} bytes is over the limit")
    payload = _read_exactly(sock, length, at_boundary=False) if length else b""
    return Frame(type_, tag, flags, payload)


def encode_frame(type_: int, tag: int, flags: int, payload: bytes) -> bytes:
    if len(payload) > MAX_PAYLOAD:
        raise FrameError(f"payload of {len(payload)} bytes is over the limit")
    return HEADER.pack(MAGIC, type_, tag, flags, len(payload)) + payload
