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
from kernel_abi import (QOR_TYPE_TABLE, ZRExtension, ZRWylAttribute, ZRWylColumn, ZRWylColumnOperations, ZRWylReader,
                        ZRWylTable, ZRWylTableOperations, entry)
from test_transport import Transport, kernel, login, transport  # noqa: F401 (fixtures)

sys.path.insert(0, str(REPO_ROOT / "testserver"))
import table_sample  # noqa: E402

TYPE_TABLE = QOR_TYPE_TABLE
COLUMN_BYTES = ZRWylColumn.SIZE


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
        self.reader = entry(self.extension, ZRExtension.createInstance, c_void_p, c_void_p, c_void_p, c_void_p)(
            self.extension, ctypes.addressof(descriptor), None)
        assert self.reader
        self.table = entry(self.reader, ZRWylReader.open, c_void_p, c_void_p, c_void_p)(self.reader, table_data)
        assert self.table
        self.operations = read(self.table + ZRWylTable.operations.offset, "<Q")

    def close(self) -> None:
        slot = c_void_p(self.table)
        entry(self.reader, ZRWylReader.close, None, c_void_p, c_int32, c_int32, c_void_p)(self.reader, 0, 0,
                                                                                         ctypes.addressof(slot))
        assert slot.value is None
        reader = c_void_p(self.reader)
        entry(self.reader, ZRWylReader.release, None, c_void_p)(ctypes.addressof(reader))
        self.kernel.release(self.extension)

    def field(self, offset: int, fmt: str):
        return read(self.table + offset, fmt)

    def column(self, c: int) -> int:
        return self.field(ZRWylTable.columns.offset, "<Q") + c * COLUMN_BYTES

    def row(self, r: int) -> int:
        fetched = entry(self.operations, ZRWylTableOperations.fetchRow, c_void_p, c_void_p, c_int64, c_int32)(
            self.table, r, 0)
        assert fetched
        return read(fetched, "<Q")

    def attributes(self, find) -> list:
        """(key, type, data) of every attribute of a list, from its head."""
        found, at = [], find()
        while at:
            length = read(at + ZRWylAttribute.length.offset, "<Q")
            found.append((text_at(at + ZRWylAttribute.key.offset), read(at + ZRWylAttribute.type.offset, "<i"),
                          ctypes.string_at(read(at + ZRWylAttribute.data.offset, "<Q"), length)))
            at = read(at + ZRWylAttribute.next.offset, "<Q")
        return found

    def table_attributes(self) -> list:
        find = entry(self.operations, ZRWylTableOperations.findAttribute, c_void_p, c_void_p, c_void_p, c_uint64)
        return self.attributes(lambda: find(self.table, None, 0))

    def column_attributes(self, c: int) -> list:
        column = self.column(c)
        operations = read(column + ZRWylColumn.operations.offset, "<Q")
        find = entry(operations, ZRWylColumnOperations.findAttribute, c_void_p, c_void_p, c_void_p, c_uint64)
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
    assert text_at(sample.table + ZRWylTable.name.offset) == "sample"
    assert text_at(sample.table + ZRWylTable.title.offset) == "Sample table"
    assert text_at(sample.table + ZRWylTable.label.offset) == "Sample"
    assert sample.field(ZRWylTable.ncols.offset, "<q") == len(table_sample.COLUMNS)
    assert sample.field(ZRWylTable.nrows.offset, "<q") == len(table_sample.ROWS)
    for c, (name, code, width, vector_length, max_written, offset, fmt) in enumerate(table_sample.COLUMNS):
        column = sample.column(c)
        assert (text_at(column + ZRWylColumn.name.offset), text_at(column + ZRWylColumn.label.offset),
                text_at(column + ZRWylColumn.format.offset)) == (name, name.upper(), fmt)
        assert read(column + ZRWylColumn.type.offset, "<i") == code
        numbers = (ZRWylColumn.width, ZRWylColumn.vector_length, ZRWylColumn.max_written, ZRWylColumn.offset)
        assert [read(column + member.offset, "<q") for member in numbers] == [width, vector_length, max_written, offset]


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
        assert (opened.field(ZRWylTable.ncols.offset, "<q"), opened.field(ZRWylTable.nrows.offset, "<q"),
                opened.field(ZRWylTable.columns.offset, "<Q")) == (0, 0, 0)
        assert opened.table_attributes() == []
    finally:
        opened.close()
