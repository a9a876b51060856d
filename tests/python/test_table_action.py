"""test.table through the development kernel's transport and table reader.

The sample table that the test server builds (testserver/table_sample.py)
travels as a decoded table value; the reader "zrwyl" opens it through ctypes
and every cell and attribute it holds is compared with what the sample says.
"""

import ctypes
import math
import struct
import sys
from ctypes import c_int32, c_int64, c_uint64, c_void_p

import pytest

from conftest import REPO_ROOT
from test_transport import Transport, entry, kernel, login, transport  # noqa: F401 (fixtures)

sys.path.insert(0, str(REPO_ROOT / "testserver"))
import table_sample  # noqa: E402

TYPE_TABLE = 7
COLUMN_BYTES = 152


def read(address: int, fmt: str):
    return struct.unpack(fmt, ctypes.string_at(address, struct.calcsize(fmt)))[0]


def text_at(address: int) -> str | None:
    pointer = read(address, "<Q")
    return None if pointer == 0 else ctypes.string_at(pointer).decode()


class OpenedTable:
    """A table the reader opened, read field by field from its records."""

    def __init__(self, kernel, table_data: int) -> None:
        self.kernel = kernel
        self.extension = kernel.load("zrwyl")
        descriptor = (ctypes.c_uint8 * 32)()
        self.reader = entry(self.extension, 10, c_void_p, c_void_p, c_void_p, c_void_p)(
            self.extension, ctypes.addressof(descriptor), None)
        assert self.reader
        self.table = entry(self.reader, 4, c_void_p, c_void_p, c_void_p)(self.reader, table_data)
        assert self.table
        self.operations = read(self.table + 96, "<Q")

    def close(self) -> None:
        slot = c_void_p(self.table)
        entry(self.reader, 5, None, c_void_p, c_int32, c_int32, c_void_p)(self.reader, 0, 0, ctypes.addressof(slot))
        assert slot.value is None
        reader = c_void_p(self.reader)
        entry(self.reader, 2, None, c_void_p)(ctypes.addressof(reader))
        self.kernel.release(self.extension)

    def field(self, offset: int, fmt: str):
        return read(self.table + offset, fmt)

    def column(self, c: int) -> int:
        return self.field(56, "<Q") + c * COLUMN_BYTES

    def row(self, r: int) -> int:
        fetched = entry(self.operations, 0, c_void_p, c_void_p, c_int64, c_int32)(self.table, r, 0)
        assert fetched
        return read(fetched, "<Q")

    def attributes(self, find) -> list:
        """(key, type, data) of every attribute of a list, from its head."""
        found, at = [], find()
        while at:
            length = read(at + 32, "<Q")
            found.append((text_at(at + 8), read(at + 40, "<i"), ctypes.string_at(read(at + 24, "<Q"), length)))
            at = read(at + 48, "<Q")
        return found

    def table_attributes(self) -> list:
        find = entry(self.operations, 2, c_void_p, c_void_p, c_void_p, c_uint64)
        return self.attributes(lambda: find(self.table, None, 0))

    def column_attributes(self, c: int) -> list:
        column = self.column(c)
        find = entry(read(column + 96, "<Q"), 0, c_void_p, c_void_p, c_void_p, c_uint64)
        return self.attributes(lambda: find(column, None, 0))


def fetch_table(transport, qor_server, *parameters):
    assert login(transport, qor_server) == 0
    assert transport.send_request(b"test.table", parameters) == 0
    _, reply = transport.final_reply()
    assert reply.disposition.contents.severity == 0
    assert reply.resultCount == 1
    record = reply.results[0].contents
    assert (record.type, record.key) == (TYPE_TABLE, b"table")
    return OpenedTable(transport.kernel, record.value)


@pytest.fixture
def sample(transport, qor_server):
    opened = fetch_table(transport, qor_server)
    yield opened
    opened.close()


def test_the_sample_describes_every_column_as_the_server_sent_it(sample):
    assert text_at(sample.table) == "sample"
    assert text_at(sample.table + 16) == "Sample table"
    assert text_at(sample.table + 104) == "Sample"
    assert sample.field(40, "<q") == len(table_sample.COLUMNS)
    assert sample.field(48, "<q") == len(table_sample.ROWS)
    for c, (name, code, width, vector_length, max_written, offset, fmt) in enumerate(table_sample.COLUMNS):
        column = sample.column(c)
        assert (text_at(column), text_at(column + 8), text_at(column + 112)) == (name, name.upper(), fmt)
        assert read(column + 40, "<i") == code
        assert [read(column + at, "<q") for at in (48, 56, 64, 72)] == [width, vector_length, max_written, offset]


def test_the_sample_rows_hold_every_cell_and_missing_value_marker(sample):
    for r, values in enumerate(table_sample.ROWS):
        i32, i64, dbl, chr_, vch, bin_, vbin, day, clock, stamp, i32s, dbls = values
        row = sample.row(r)
        assert read(row, "<i") == i32
        assert read(row + 8, "<q") == i64
        got = read(row + 16, "<d")
        assert (math.isnan(got) and math.isnan(dbl)) or got == dbl
        assert ctypes.string_at(row + 24, 8) == chr_.ljust(8, b"\0")
        assert text_at(row + 32) == vch
        assert read(row + 40, "<Q") == (0 if vch is None else len(vch.encode()))
        assert ctypes.string_at(row + 56, 3) == bin_
        pointer, length = read(row + 64, "<Q"), read(row + 72, "<Q")
        assert (None if pointer == 0 else ctypes.string_at(pointer, length)) == vbin
        assert (read(row + 80, "<i"), read(row + 88, "<q"), read(row + 96, "<q")) == (day, clock, stamp)
        assert struct.unpack("<3i", ctypes.string_at(row + 104, 12)) == i32s
        got = struct.unpack("<2d", ctypes.string_at(row + 120, 16))
        assert all((math.isnan(a) and math.isnan(b)) or a == b for a, b in zip(got, dbls))


def test_the_sample_carries_table_and_column_attributes_of_each_type(sample):
    table = sample.table_attributes()
    assert [(key, kind) for key, kind, _ in table] == [
        ("owner", 3), ("version", 0), ("sizes", 0), ("big", 1), ("bigs", 1), ("ratio", 2), ("ratios", 2),
        ("note", 4), ("odd", 9)]
    found = {key: data for key, _, data in table}
    assert found["owner"] == b"qor"
    assert struct.unpack("<2i", found["sizes"]) == (10, 20)
    assert struct.unpack("<2q", found["bigs"]) == (table_sample.INT64_MIN, -1)
    assert found["note"] == "naïve".encode()
    assert [key for key, _, _ in sample.column_attributes(0)] == ["unit", "scale"]
    assert [key for key, _, _ in sample.column_attributes(2)] == ["precision", "limits"]
    assert [(key, kind) for key, kind, _ in sample.column_attributes(4)] == [("odd", 7)]
    assert sample.column_attributes(1) == []


def test_an_empty_table_has_no_columns_rows_or_attributes(transport, qor_server):
    opened = fetch_table(transport, qor_server, (5, b"empty", 1))
    try:
        assert (opened.field(40, "<q"), opened.field(48, "<q"), opened.field(56, "<Q")) == (0, 0, 0)
        assert opened.table_attributes() == []
    finally:
        opened.close()
