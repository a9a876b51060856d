"""MV_QORDataBuffer: records filled field by field, sent as the answer to
the test server's data request, and read back from what the server got."""
import base64
import math
import struct

import pytest

from _py313mivo import MV_QORDataBuffer, MV_QORError
from action_helpers import DESTROYED_TEXT, parameters, signed

FIELD_RANGE = signed(0x89fff825)
ROW_RANGE = signed(0x89fff826)
NULL_OBJECT = signed(0x89fff80b)
NOT_CONNECTED = signed(0x89fff838)
NOT_CONNECTED_TEXT = "The connection is not connected."
BAD_BASE64 = signed(0x803fc003)
MISSING_NAN = bytes.fromhex("0000000000d1ffff")
CHUNK_ROOM = 1048576


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode()


def answer_items(response):
    """(key, type, content) of every item of the one data answer the server
    got; numbers as ints, blobs as bytes."""
    value = response.getNextResult()
    assert value.getKey() == "answer"
    items = []
    for i in range(value.getListNItems()):
        item = value.getListItem(i)
        kind = item.getType()
        if kind == "int64":
            content = item.getInt64()
        else:
            content = base64.b64decode(item.getBlobBase64() or "")
        items.append((item.getKey(), kind, content))
    end = response.getNextResult()
    assert end.getKey() == "end"
    return items, bool(end.getBoolean())


@pytest.fixture
def data_request(mivo_connect):
    """A connection on which the server waits for one data answer; calling
    the result sends the buffer with `count` and gives what the server got."""
    connection = mivo_connect()
    assert connection.enableDataMessages() == 0
    assert connection.invoke("test.data", parameters(("setInt32", "requests", 1))) == 0
    request = connection.receive()
    assert (request.getType(), request.getTag()) == ("request", "data")

    def answer(buffer, count):
        assert buffer.send(connection, count) == 0, buffer.getLastErrorMessage()
        response = connection.receive().toResponse(connection)
        assert response.getDispositionSeverity() == 0
        return answer_items(response)

    answer.connection = connection
    return answer


def records_of(items):
    [(key, kind, data)] = [item for item in items if item[0] == "datablob"]
    assert kind == "blob"
    return data


def test_every_setter_reaches_the_server(data_request):
    buffer = MV_QORDataBuffer(64, 2, None, None)
    assert buffer.getTypeName() == "databuffer"
    assert buffer.setInt32(0, 0, -2) == 0
    assert buffer.setInt64(0, 4, 2**40 + 5) == 0
    assert buffer.setInt64FromString(0, 12, "-123456789012") == 0
    assert buffer.setDouble(0, 20, float("nan")) == 0
    assert buffer.setFixedString(0, 28, "ab", 4) == 0
    assert buffer.setFixedBinary(0, 32, "a\0b", 3, 5) == 0
    assert buffer.setFixedBinaryFromBase64(0, 37, b64(b"\xff\x00"), 3) == 0
    assert buffer.setString(0, 40, "abc") == 0
    assert buffer.setBinary(1, 0, "a\0b", 3) == 0
    assert buffer.setBinaryFromBase64(1, 16, b64(b"\x80\x81")) == 0
    assert buffer.setDouble(1, 32, -1.5) == 0
    assert buffer.setDouble(1, 40, -math.inf) == 0

    items, end = data_request(buffer, 2)
    assert end is False
    assert [(key, kind) for key, kind, _ in items] == [
        ("nrecs", "int64"), ("vblobcnt", "int64"), ("vblob", "blob"), ("datablob", "blob")]
    assert (items[0][2], items[1][2]) == (2, 1)
    assert items[2][2] == b"abca\0b\x80\x81"
    record0, record1 = (records_of(items)[i * 64:(i + 1) * 64] for i in range(2))
    assert struct.unpack_from("<iqq", record0) == (-2, 2**40 + 5, -123456789012)
    assert record0[20:28] == MISSING_NAN
    assert record0[28:40] == b"ab  a\0b  \xff\0 "
    assert struct.unpack_from("<QQ", record0, 40) == (0, 3)
    assert record0[56:] == bytes(8)
    assert struct.unpack_from("<QQQQdd", record1) == (3, 3, 6, 2, -1.5, -math.inf)


@pytest.mark.parametrize("setter, args", [
    ("setInt32", (0, 4, 1)), ("setInt64", (0, 0, 1)), ("setDouble", (0, 0, 1.0)),
    ("setInt64FromString", (0, 0, "1")), ("setFixedString", (0, 0, "x", 9)),
    ("setFixedBinary", (0, 0, "x", 1, 9)), ("setFixedBinaryFromBase64", (0, 0, "eA==", 9)),
    ("setString", (0, 0, "x")), ("setBinary", (0, 0, "x", 1)), ("setBinaryFromBase64", (0, 0, "eA==")),
])
@pytest.mark.parametrize("row, offset, status", [
    (0, -1, FIELD_RANGE), (2, 0, ROW_RANGE), (-1, 0, ROW_RANGE), (5, -2, FIELD_RANGE),
])
def test_fields_outside_the_record(setter, args, row, offset, status):
    buffer = MV_QORDataBuffer(16, 2, None, None)
    _, fitting_offset, *value = args
    assert getattr(buffer, setter)(row, offset, *value) == status
    assert buffer.getLastErrorMessage() != ""
    assert getattr(buffer, setter)(1, fitting_offset, *value) == 0
    assert buffer.getLastErrorMessage() == ""


def test_field_bounds_at_the_record_end():
    buffer = MV_QORDataBuffer(8, 2, None, None)
    assert buffer.setInt32(1, 4, 7) == 0
    assert buffer.setInt32(1, 5, 7) == FIELD_RANGE
    assert buffer.setInt64(0, 4, 1) == FIELD_RANGE
    assert buffer.setFixedString(0, 0, "ab", -1) == FIELD_RANGE
    assert buffer.setFixedBinary(0, 0, "ab", -1, 2) == FIELD_RANGE
    assert buffer.setBinary(0, 0, "ab", -1) == FIELD_RANGE
    assert buffer.setFixedString(0, 2**62, "ab", 2**62) == FIELD_RANGE


def test_failed_setters_write_nothing(data_request):
    buffer = MV_QORDataBuffer(8, 1, None, None)
    assert buffer.setInt64(0, 0, 0x0102030405060708) == 0
    assert buffer.setInt64FromString(0, 0, "12x") not in (0, FIELD_RANGE, ROW_RANGE)
    assert buffer.getLastErrorMessage() == ""
    assert buffer.setFixedBinaryFromBase64(0, 0, "abc", 8) == BAD_BASE64
    assert buffer.setBinaryFromBase64(0, 0, "YW J") == BAD_BASE64
    items, _ = data_request(buffer, 1)
    # No varying value was stored, so no chunk went out.
    assert [key for key, _, _ in items] == ["nrecs", "datablob"]
    assert records_of(items) == bytes.fromhex("0807060504030201")


def test_fixed_fields_are_cut_and_blank_filled(data_request):
    buffer = MV_QORDataBuffer(13, 1, None, None)
    assert buffer.setFixedString(0, 0, "abcdef", 4) == 0
    assert buffer.setFixedString(0, 4, None, 4) == 0
    assert buffer.setFixedString(0, 8, "\u00e9", 1) == 0
    assert buffer.setFixedString(0, 9, "x\0y", 4) == 0
    items, _ = data_request(buffer, 1)
    assert records_of(items) == b"abcd    \xc3x   "


def test_lengths_past_the_data_are_cut_to_it(data_request):
    buffer = MV_QORDataBuffer(32, 1, None, None)
    assert buffer.setFixedBinary(0, 0, "\u00e9", 100, 6) == 0
    assert buffer.setFixedBinary(0, 6, None, 4, 2) == 0
    assert buffer.setBinary(0, 16, "ab", 1 << 40) == 0
    items, _ = data_request(buffer, 1)
    assert [data for key, _, data in items if key == "vblob"] == [b"ab"]
    record = records_of(items)
    assert record[:8] == b"\xc3\xa9      "
    assert struct.unpack_from("<QQ", record, 16) == (0, 2)


def test_varying_values_share_chunks_until_one_does_not_fit(data_request):
    buffer = MV_QORDataBuffer(16, 4, None, None)
    assert buffer.setString(0, 0, "") == 0
    assert buffer.setBinaryFromBase64(1, 0, b64(bytes(CHUNK_ROOM - 2))) == 0
    assert buffer.setString(2, 0, "xy") == 0      # fills the first chunk exactly
    assert buffer.setString(3, 0, "") == 0        # an empty value needs a new chunk then
    items, end = data_request(buffer, 4)
    assert end is False
    blobs = [data for key, _, data in items if key == "vblob"]
    assert items[1] == ("vblobcnt", "int64", 2)
    assert [len(b) for b in blobs] == [CHUNK_ROOM, 0]
    assert blobs[0].endswith(b"xy")
    descriptors = [struct.unpack_from("<QQ", records_of(items), 16 * r) for r in range(4)]
    assert descriptors == [(0, 0), (0, CHUNK_ROOM - 2), (CHUNK_ROOM - 2, 2), (0, 0)]


def test_a_long_value_gets_a_chunk_of_its_own_size(data_request):
    buffer = MV_QORDataBuffer(16, 3, None, None)
    assert buffer.setString(0, 0, "a") == 0
    assert buffer.setString(1, 0, "b" * 2_000_000) == 0
    assert buffer.setString(2, 0, "c") == 0
    items, _ = data_request(buffer, 3)
    assert [len(data) for key, _, data in items if key == "vblob"] == [1, 2_000_000, 1]
    descriptors = [struct.unpack_from("<QQ", records_of(items), 16 * r) for r in range(3)]
    assert descriptors == [(0, 1), (0, 2_000_000), (0, 1)]


def test_counts_beyond_the_buffer_and_the_end_of_data(mivo_connect):
    connection = mivo_connect()
    assert connection.enableDataMessages() == 0
    assert connection.invoke("test.data", parameters(("setInt32", "requests", 3))) == 0
    buffer = MV_QORDataBuffer(4, 2, None, None)
    assert buffer.setInt32(0, 0, 1) == 0
    assert buffer.setInt32(1, 0, 2) == 0
    sent = []
    for count in (5, -3, 0):
        assert connection.receive().getTag() == "data"
        assert buffer.send(connection, count) == 0
    response = connection.receive().toResponse(connection)
    for _ in range(3):
        sent.append(answer_items(response))
    assert sent == [
        ([("nrecs", "int64", 2), ("datablob", "blob", bytes.fromhex("0100000002000000"))], False),
        ([("nrecs", "int64", 0), ("datablob", "blob", b"")], False),
        ([("nrecs", "int64", 0), ("datablob", "blob", b"")], True),
    ]


def test_records_stay_and_varying_data_goes_with_a_send(mivo_connect):
    connection = mivo_connect()
    assert connection.enableDataMessages() == 0
    assert connection.invoke("test.data", parameters(("setInt32", "requests", 2))) == 0
    buffer = MV_QORDataBuffer(16, 1, None, None)
    assert buffer.setString(0, 0, "old") == 0
    assert connection.receive().getTag() == "data"
    assert buffer.send(connection, 1) == 0
    assert connection.receive().getTag() == "data"
    assert buffer.send(connection, 1) == 0
    response = connection.receive().toResponse(connection)
    first, _ = answer_items(response)
    second, _ = answer_items(response)
    assert [key for key, _, _ in first] == ["nrecs", "vblobcnt", "vblob", "datablob"]
    assert second == [("nrecs", "int64", 1), ("datablob", "blob", records_of(first))]
    # A new varying value begins a new first chunk.
    assert buffer.setString(0, 0, "new") == 0


def test_data_requests_are_still_answered_inside_receive(mivo_connect):
    connection = mivo_connect()
    assert connection.invoke("test.data", parameters(("setInt32", "requests", 2))) == 0
    response = connection.receive().toResponse(connection)
    for _ in range(2):
        assert answer_items(response) == ([("nrecs", "int64", 0), ("datablob", "blob", b"")], True)


def test_send_needs_a_connected_connection(mivo_connect):
    connection = mivo_connect()
    buffer = MV_QORDataBuffer(4, 1, None, None)
    assert buffer.setInt32(0, 0, 1) == 0
    assert buffer.setInt32(0, 1, 1) == FIELD_RANGE
    text = buffer.getLastErrorMessage()
    assert connection.close() == 0
    assert buffer.send(connection, 1) == NOT_CONNECTED
    assert connection.getLastErrorMessage() == NOT_CONNECTED_TEXT
    assert buffer.getLastErrorMessage() == text
    assert buffer.send(None, 1) == NULL_OBJECT
    connection.destroy()
    assert buffer.send(connection, 1) == NULL_OBJECT


def test_a_send_refused_before_encoding_keeps_the_varying_data(data_request, mivo_connect):
    closed = mivo_connect()
    assert closed.close() == 0
    buffer = MV_QORDataBuffer(16, 1, None, None)
    assert buffer.setString(0, 0, "still here") == 0
    assert buffer.send(closed, 1) == NOT_CONNECTED
    assert buffer.send(None, 1) == NULL_OBJECT
    items, _ = data_request(buffer, 1)
    assert [data for key, _, data in items if key == "vblob"] == [b"still here"]


@pytest.mark.parametrize("method, args, text", [
    ("setBinary", (0, 0, b"ab", 2), "in method 'MV_QORDataBuffer_setBinary', argument 4 of type 'char *'"),
    ("setInt32", (0, 0, 2**31), "in method 'MV_QORDataBuffer_setInt32', argument 4 of type 'int32_t'"),
    ("setFixedBinary", (0, 0, "a", 1, "w"), "in method 'MV_QORDataBuffer_setFixedBinary', argument 6 of type 'int64_t'"),
    ("setString", ("r", 0, "a"), "in method 'MV_QORDataBuffer_setString', argument 2 of type 'int64_t'"),
    ("setDouble", (0, None, 1.0), "in method 'MV_QORDataBuffer_setDouble', argument 3 of type 'int64_t'"),
    ("setString", (0, 0, "\udcff"), "in method 'MV_QORDataBuffer_setString', argument 4 of type 'char *'"),
    ("send", (1, 1), "in method 'MV_QORDataBuffer_send', argument 2 of type 'QORConnection *'"),
    ("send", (None,), "MV_QORDataBuffer_send expected 2 arguments, got 1"),
])
def test_argument_errors(method, args, text):
    buffer = MV_QORDataBuffer(8, 1, None, None)
    with pytest.raises((TypeError, OverflowError)) as raised:
        getattr(buffer, method)(*args)
    assert str(raised.value) == text


@pytest.mark.parametrize("args, text", [
    ((8, 1, None), "new_MV_QORDataBuffer expected 4 arguments, got 3"),
    (("8", 1, None, None), "in method 'new_MV_QORDataBuffer', argument 1 of type 'int64_t'"),
    ((8, 1, None, 5), "in method 'new_MV_QORDataBuffer', argument 4 of type 'QORError *'"),
])
def test_constructor_argument_errors(args, text):
    with pytest.raises(TypeError) as raised:
        MV_QORDataBuffer(*args)
    assert str(raised.value) == text


@pytest.mark.parametrize("length, count", [(-1, 1), (1, -1), (2**62, 4)])
def test_sizes_without_a_record_area_give_no_buffer(length, count):
    error = MV_QORError(None)
    with pytest.raises(SystemError):
        MV_QORDataBuffer(length, count, None, error)
    assert error.getLastErrorMessage() != ""


def test_empty_buffer_and_options():
    buffer = MV_QORDataBuffer(0, 0, "locale=en_US", None)
    assert buffer.getSOptions() == "locale=en_US"
    assert buffer.setInt32(0, 0, 1) == FIELD_RANGE


@pytest.mark.parametrize("method, args", [
    ("setInt32", (0, 0, 1)), ("setInt64", (0, 0, 1)), ("setInt64FromString", (0, 0, "1")),
    ("setDouble", (0, 0, 1.0)), ("setFixedString", (0, 0, "a", 1)), ("setFixedBinary", (0, 0, "a", 1, 1)),
    ("setFixedBinaryFromBase64", (0, 0, "YQ==", 1)), ("setString", (0, 0, "a")),
    ("setBinary", (0, 0, "a", 1)), ("setBinaryFromBase64", (0, 0, "YQ==")), ("send", (None, 1)),
])
def test_emptied_buffer(method, args):
    buffer = MV_QORDataBuffer(8, 1, None, None)
    buffer.destroy()
    assert getattr(buffer, method)(*args) == NULL_OBJECT
    assert buffer.getLastErrorMessage() == DESTROYED_TEXT
    assert buffer.getTypeName() == "none"
    buffer.destroy()
