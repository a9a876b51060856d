"""The sample table of test.table: a qor.Table that holds a column of every
cell type the client reads, missing-value markers, "-array" columns, and
table and column attributes of each attribute type.

What the schema's fields cannot carry travels in `zrwyl_blob` (see the
README): attributes, column type codes beyond Column.Type, and the bytes of
varbinary cells.
"""

import math
import struct

INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1
INT64_MIN = -(1 << 63)

_ATTRIBUTE, _COLUMN_TYPE, _HEAP = 1, 2, 3

# Attribute type codes.
ATTR_INT32, ATTR_INT64, ATTR_DOUBLE, ATTR_STRING, ATTR_TEXT = 0, 1, 2, 3, 4


class Blob:
    """Builds a zrwyl_blob: entries after the magic "ZWYL", little-endian."""

    def __init__(self) -> None:
        self._entries = [b"ZWYL"]
        self._heap = bytearray()

    def attribute(self, column: int, key: str, type_code: int, data: bytes) -> None:
        key_bytes = key.encode()
        self._entries.append(struct.pack("<BiiI", _ATTRIBUTE, column, type_code, len(key_bytes)) + key_bytes
                             + struct.pack("<Q", len(data)) + data)

    def column_type(self, column: int, code: int) -> None:
        self._entries.append(struct.pack("<Bii", _COLUMN_TYPE, column, code))

    def heap_bytes(self, data: bytes) -> int:
        """Keeps `data` in the heap; gives the number a varbinary slot holds for it."""
        start = len(self._heap)
        self._heap += data
        return start + 1

    def build(self) -> bytes:
        heap = struct.pack("<BQ", _HEAP, len(self._heap)) + bytes(self._heap) if self._heap else b""
        return b"".join(self._entries) + heap


def int32s(*numbers: int) -> bytes:
    return struct.pack(f"<{len(numbers)}i", *numbers)


def int64s(*numbers: int) -> bytes:
    return struct.pack(f"<{len(numbers)}q", *numbers)


def doubles(*numbers: float) -> bytes:
    return struct.pack(f"<{len(numbers)}d", *numbers)


# name, type code, width, vector_length, max_written, offset, format, cell packer.
# A varchar or varbinary cell takes 16 bytes: its number, then a length.
ROW_SIZE = 136
COLUMNS = (
    ("i32", 0, 4, 1, 0, 0, "F8."),
    ("i64", 1, 8, 1, 0, 8, "BEST12."),
    ("dbl", 2, 8, 1, 0, 16, "F8.2"),
    ("chr", 3, 8, 1, 0, 24, "$8."),
    ("vch", 4, 16, 1, 16, 32, "$16."),
    ("dec", 5, 8, 1, 0, 48, ""),
    ("bin", 6, 3, 1, 0, 56, "$HEX6."),
    ("vbin", 7, 16, 1, 6, 64, ""),
    ("day", 8, 4, 1, 0, 80, "DATE9."),
    ("clock", 9, 8, 1, 0, 88, "TIME8."),
    ("stamp", 10, 8, 1, 0, 96, "DATETIME20."),
    ("i32s", 0, 12, 3, 0, 104, ""),
    ("dbls", 2, 16, 2, 0, 120, ""),
)

# Per row: i32, i64, dbl, chr, vch, bin, vbin, day, clock, stamp, i32s, dbls.
# vch and vbin None stand for a cell without text or bytes.
ROWS = (
    (7, (1 << 40) + 5, 2.5, b"abc", "hello", b"\x01\x02\x03", b"\x00\xffab", 20000, 3_600_000_000,
     1_700_000_000_000, (1, 2, 3), (0.5, -1.5)),
    (-1, INT64_MIN, math.nan, b"", None, b"\x00\x00\x00", b"", INT32_MIN, INT64_MIN, INT64_MIN,
     (INT32_MIN, 0, INT32_MAX), (math.nan, 0.0)),
    (INT32_MAX, -1, -0.0, b"12345678", "", b"\xff\xfe\xfd", None, 0, 0, 0, (0, 0, 0), (1e300, -1e-300)),
)


def _row(values, table, blob: Blob) -> bytes:
    i32, i64, dbl, chr_, vch, bin_, vbin, day, clock, stamp, i32s, dbls = values
    row = bytearray(ROW_SIZE)
    struct.pack_into("<i", row, 0, i32)
    struct.pack_into("<q", row, 8, i64)
    struct.pack_into("<d", row, 16, dbl)
    row[24:24 + len(chr_)] = chr_
    if vch is not None:
        table.data.add(string_value=vch)
        struct.pack_into("<Q", row, 32, len(table.data))
    row[56:59] = bin_
    if vbin is not None:
        struct.pack_into("<QQ", row, 64, blob.heap_bytes(vbin), len(vbin))
    struct.pack_into("<i", row, 80, day)
    struct.pack_into("<q", row, 88, clock)
    struct.pack_into("<q", row, 96, stamp)
    struct.pack_into("<3i", row, 104, *i32s)
    struct.pack_into("<2d", row, 120, *dbls)
    return bytes(row)


def _attributes(blob: Blob) -> None:
    blob.attribute(-1, "owner", ATTR_STRING, b"qor")
    blob.attribute(-1, "version", ATTR_INT32, int32s(3))
    blob.attribute(-1, "sizes", ATTR_INT32, int32s(10, 20))
    blob.attribute(-1, "big", ATTR_INT64, int64s(1 << 40))
    blob.attribute(-1, "bigs", ATTR_INT64, int64s(INT64_MIN, -1))
    blob.attribute(-1, "ratio", ATTR_DOUBLE, doubles(0.25))
    blob.attribute(-1, "ratios", ATTR_DOUBLE, doubles(1.5, 2.5))
    blob.attribute(-1, "note", ATTR_TEXT, "naïve".encode())
    blob.attribute(-1, "odd", 9, int32s(1))
    blob.attribute(0, "unit", ATTR_STRING, b"pcs")
    blob.attribute(0, "scale", ATTR_INT32, int32s(100))
    blob.attribute(2, "precision", ATTR_INT64, int64s(2))
    blob.attribute(2, "limits", ATTR_DOUBLE, doubles(0.0, 1.0))
    blob.attribute(4, "odd", 7, b"")


def sample_table(qor, empty: bool = False):
    """The sample, or with `empty` a table without columns, rows or attributes."""
    table = qor.Table(name="sample", title="Sample table", label="Sample", row_size=0 if empty else ROW_SIZE)
    if empty:
        return table
    blob = Blob()
    for index, (name, code, width, vector_length, max_written, offset, fmt) in enumerate(COLUMNS):
        column = table.columns.add(name=name, label=name.upper(), width=width, vector_length=vector_length,
                                   max_written=max_written, offset=offset, format=fmt)
        if code <= 4:
            column.type = code
        else:
            blob.column_type(index, code)
    for values in ROWS:
        table.rows.append(_row(values, table, blob))
    _attributes(blob)
    table.zrwyl_blob = blob.build()
    return table
