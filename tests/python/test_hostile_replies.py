"""Replies that a broken or hostile server may send: a scripted peer answers
the first request with a reply built here, and the client reads it in an
interpreter of its own, so that a crash fails the test instead of ending the
run."""
import struct
import textwrap

import pytest

import qor_wire
from action_helpers import run_isolated
from scripted_peer import ScriptedPeer, response_frame


@pytest.fixture(scope="module")
def qor(build_dir):
    return qor_wire.load_schema(build_dir)


CLIENT = """
import os
from _py313mivo import MV_QORConnection, MV_QORValueList
connection = MV_QORConnection("127.0.0.1", int(os.environ["PEER_PORT"]), "tester", "secret", None, None)
assert connection.invoke("peer.reply", MV_QORValueList(0, None, None)) == 0, connection.getLastErrorMessage()
response = connection.receive().toResponse(connection)
value = response.getNextResult()
"""


def read_reply(qor, reply: bytes, code):
    """Runs `code` after CLIENT has read the first result of `reply` into `value`."""
    peer = ScriptedPeer(qor, response_frame(reply))
    result = run_isolated(CLIENT + textwrap.dedent(code), PEER_PORT=str(peer.port))
    failure = peer.finish()
    assert failure is None, (failure, result.stderr)
    return result


def varint(number: int) -> bytes:
    number &= 2**64 - 1
    out = bytearray()
    while True:
        byte, number = number & 0x7F, number >> 7
        out.append(byte | 0x80 if number else byte)
        if not number:
            return bytes(out)


def table_reply(qor, table) -> bytes:
    V = qor.Value
    return qor.Response(results=[V(type=V.TABLE, key="t", table_value=table)],
                        disposition=qor.Disposition(severity=qor.Disposition.NORMAL)).SerializeToString()


def overlapping_varchars(qor):
    """Two varchar columns whose cells share 8 bytes: column b's item number
    lies where open writes a's length, which is 1 once a points at its text,
    so b would point at that text too and write its pointer over a's length."""
    table = qor.Table(name="overlap", row_size=24)
    table.columns.add(name="a", type=qor.Column.VARCHAR, width=16, max_written=1, offset=0)
    table.columns.add(name="b", type=qor.Column.VARCHAR, width=16, max_written=1, offset=8)
    table.data.add(string_value="x")
    table.rows.append(struct.pack("<Q16x", 1))
    return table


def test_a_table_whose_varchar_cells_overlap_is_not_opened(qor):
    result = read_reply(qor, table_reply(qor, overlapping_varchars(qor)), """
        table = value.getTable()
        print(table is None, value.getLastErrorMessage())
        if table is not None:
            print(table.toTuples(None, str, str, str))
    """)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "True Could not open the table data.\n"


@pytest.mark.parametrize("number, shown", [(-1, -1), (2**31, -2**31), (17, 17)])
def test_value_types_the_schema_does_not_name_reach_python_as_unknown(qor, number, shown):
    # Written by hand: Google's protobuf keeps such numbers out of the field.
    # 2^31 travels as five bytes, which the client reads as the smallest int32.
    odd = b"\x08" + varint(number) + qor.Value(key="odd").SerializeToString()
    reply = qor.Response(disposition=qor.Disposition(severity=qor.Disposition.NORMAL)).SerializeToString()
    reply += b"\x12" + varint(len(odd)) + odd
    result = read_reply(qor, reply, """
        print(value.getType(), value.getKey())
        try:
            value.toPython(None, None, None, None, None, None, None, None, None)
        except TypeError as error:
            print(error)
    """)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"unknown odd\nUnrecognized data type: {shown}\n"


# The named levels end with 6; a level past them, or below them, has no name.
# The schema's enumeration keeps such numbers out of Google's protobuf, so the
# log messages are written by hand; -1 travels in ten bytes, 2^31 in five.
LEVELS = [(0, "all"), (6, "fatal"), (7, None), (8, None), (2**31 - 1, None), (2**31, None), (-1, None),
          (-2**31, None), (5, "error")]


def test_log_message_levels_past_the_named_ones_have_no_name(qor):
    reply = qor.Response(disposition=qor.Disposition(severity=qor.Disposition.NORMAL)).SerializeToString()
    for index, (level, _) in enumerate(LEVELS):
        text = f"m{index}".encode()
        message = b"\x08" + varint(level) + b"\x12" + varint(len(text)) + text
        reply += b"\x1a" + varint(len(message)) + message
    result = read_reply(qor, reply, """
        seen = []
        while (level := response.getMessageLevel(), text := response.getNextMessage())[1] is not None:
            seen.append((level, text))
        print(seen)
    """)
    assert (result.returncode, result.stderr) == (0, "")
    # The messages are printed as they come, whatever their level.
    printed = [f"m{index}" for index in range(len(LEVELS))]
    assert result.stdout.splitlines() == printed + [repr([(name, f"m{index}")
                                                          for index, (_, name) in enumerate(LEVELS)])]
