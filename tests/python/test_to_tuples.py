"""MV_QORTable.toTuples over the sample table of test.table: every cell type,
"-array" columns, missing values, the callbacks, argument errors and tables
without data."""
import codecs
import ctypes
import gc
import sys
import types
import weakref

import pandas
import pytest

from _py313mivo import MV_QORTable
from action_helpers import parameters, results, run_action, run_isolated
from kernel_abi import SLOT_BYTES, ZRWylColumn, ZRWylTable, ZRWylTableOperations

NaT = pandas.NaT
INT32_MIN, INT32_MAX, INT64_MIN = -2**31, 2**31 - 1, -2**63


def date(n):
    return ("date", n)


def time(n):
    return ("time", n)


def datetime(n):
    return ("datetime", n)


def sample_table(connection, empty=False):
    lst = parameters(("setBoolean", "empty", 1)) if empty else parameters()
    [value] = results(run_action(connection, "test.table", lst)[-1])
    table = value.getTable()
    assert table is not None, value.getLastErrorMessage()
    return table


@pytest.fixture
def table(mivo_connect):
    return sample_table(mivo_connect())


# Columns: i32, i64, dbl, chr, vch, dec, bin, vbin, day, clock, stamp, i32s (3 items), dbls (2 items).
SAMPLE_ROWS = [
    (7, 2**40 + 5, 2.5, "abc", "hello", "", b"\x01\x02\x03", b"\x00\xffab", ("date", 20000),
     ("time", 3_600_000_000), ("datetime", 1_700_000_000_000), 1, 2, 3, 0.5, -1.5),
    (-1, INT64_MIN, None, "", "", "", b"\x00\x00\x00", b"", NaT, NaT, NaT, INT32_MIN, 0, INT32_MAX, None, 0.0),
    # The char cell is full: its text ends at the column's width.
    (INT32_MAX, -1, -0.0, "12345678", "", "", b"\xff\xfe\xfd", b"", ("date", 0), ("time", 0), ("datetime", 0),
     0, 0, 0, 1e300, -1e-300),
]


def test_rows_of_every_cell_type(table):
    rows = table.toTuples("strict", datetime, date, time)
    assert rows == SAMPLE_ROWS
    assert (rows[1][8], rows[1][9], rows[1][10]) == (NaT, NaT, NaT)
    assert all(len(row) == 16 for row in rows)


def test_two_calls_give_equal_lists(table):
    assert table.toTuples(None, datetime, date, time) == table.toTuples("replace", datetime, date, time)




def test_a_failing_callback_ends_the_conversion(table):
    calls = []

    def failing_date(n):
        calls.append(n)
        raise ValueError("no dates today")

    with pytest.raises(ValueError, match="no dates today"):
        table.toTuples(None, datetime, failing_date, time)
    assert calls == [20000]


def test_a_missing_value_calls_no_callback(table):
    seen = []
    table.toTuples(None, lambda n: seen.append(("dt", n)), lambda n: seen.append(("d", n)),
                   lambda n: seen.append(("t", n)))
    assert sorted(seen) == sorted([("d", 20000), ("t", 3_600_000_000), ("dt", 1_700_000_000_000),
                                   ("d", 0), ("t", 0), ("dt", 0)])


def test_tables_without_data_give_an_empty_list(mivo_connect):
    assert sample_table(mivo_connect(), empty=True).toTuples(None, datetime, date, time) == []
    assert MV_QORTable().toTuples(None, datetime, date, time) == []
    emptied = sample_table(mivo_connect())
    emptied.destroy()
    assert emptied.toTuples(None, datetime, date, time) == []


@pytest.mark.parametrize("arguments, error, message", [
    ((None, date, time), TypeError, "MV_QORTable_toTuples expected 4 arguments, got 3"),
    ((None, datetime, date, time, None), TypeError, "MV_QORTable_toTuples expected 4 arguments, got 5"),
    ((b"strict", datetime, date, time), TypeError, r"in method 'MV_QORTable_toTuples', argument 2 of type 'char \*'"),
])
def test_argument_errors(table, arguments, error, message):
    with pytest.raises(error, match=message):
        table.toTuples(*arguments)


@pytest.mark.parametrize("package, error", [(None, ImportError), (types.ModuleType("pandas"), AttributeError)],
                         ids=["no-package", "no-NaT"])
def test_pandas_is_needed_even_for_an_empty_table(monkeypatch, package, error):
    monkeypatch.setitem(sys.modules, "pandas", package)
    with pytest.raises(error):
        MV_QORTable().toTuples(None, datetime, date, time)


def test_a_cycle_through_a_row_is_collected(table):
    # A row of numbers, texts and bytes alone can be in no cycle; one that
    # holds what a callback made can.
    class Made:
        pass

    rows = table.toTuples(None, int, lambda n: Made(), int)
    made = weakref.ref(rows[0][8])
    rows[0][8].rows = rows
    del rows
    gc.collect()
    assert made() is None


# --- char cells: trailing blanks, cut characters and the error handler ---------------------------

CHR_SLOT, CHR_OFFSET, BIN_COLUMN, BIN_OFFSET = 3, 24, 6, 56


def put_char_cell(table, row, data):
    """Writes `data`, NUL-padded to the column's 8 bytes, into the char cell of
    `row` in the reader's own copy of the row: the sample table has no such
    texts.  The binary cell's address shows where the row lies."""
    address = int(table.getBinaryValue(row, BIN_COLUMN)) - BIN_OFFSET + CHR_OFFSET
    ctypes.memmove(address, data.ljust(8, b"\0"), 8)


@pytest.mark.parametrize("data, errors, text", [
    (b"ab  ", None, "ab"),
    (b"a  ", None, "a"),
    (b"  ", None, ""),
    (b"a \t", None, "a \t"),                 # only blanks are trimmed
    (b"ab\xe2\x82", None, "ab"),             # the first two bytes of a three-byte character
    (b"\xc3\xa9\xe2\x82\xac", None, "é€"),
    (b"a\xffb", "replace", "a\ufffdb"),
    (b"a\xffb", "surrogateescape", "a\udcffb"),
])
def test_char_cells(table, data, errors, text):
    put_char_cell(table, 0, data)
    assert table.toTuples(errors, datetime, date, time)[0][CHR_SLOT] == text


@pytest.mark.parametrize("errors", [None, "strict"])
def test_invalid_utf8_under_strict_decoding_fails_the_conversion(table, errors):
    put_char_cell(table, 2, b"a\xffb")
    with pytest.raises(UnicodeDecodeError):
        table.toTuples(errors, datetime, date, time)


# --- columns the conversion passes over, and item counts that differ from the slots filled ----------

COLUMN_BYTES, COLUMN_TYPE, COLUMN_ITEMS = ZRWylColumn.SIZE, ZRWylColumn.type.offset, ZRWylColumn.vector_length.offset
DEC_SLOT = 5


def opened_table(table):
    """The reader's table that the client table points to, found as the
    record of 13 columns and 3 rows."""
    address = int(table)
    for offset in range(8, 1024, 8):
        opened = ctypes.c_void_p.from_address(address + offset).value
        if opened and ctypes.c_int64.from_address(opened + ZRWylTable.ncols.offset).value == 13 and \
                ctypes.c_int64.from_address(opened + ZRWylTable.nrows.offset).value == 3:
            return opened
    raise AssertionError("no opened table found under the table")


def column_record(table, column):
    return ctypes.c_void_p.from_address(opened_table(table) + ZRWylTable.columns.offset).value + column * COLUMN_BYTES


def dropping(rows, slot):
    return [row[:slot] + row[slot + 1:] for row in rows]


@pytest.mark.parametrize("code", [11, 12, 13, 14, -1])
def test_columns_of_other_kinds_fill_no_slot(table, code):
    ctypes.c_int32.from_address(column_record(table, DEC_SLOT) + COLUMN_TYPE).value = code
    assert table.toTuples(None, datetime, date, time) == dropping(SAMPLE_ROWS, DEC_SLOT)


@pytest.mark.parametrize("column, items", [(3, 3), (6, 2), (0, 0)])
def test_the_tuple_holds_the_slots_its_cells_fill(table, column, items):
    # A text or binary cell fills one slot whatever its item count, a number
    # cell one slot per item: no slot is left empty, none is written past.
    ctypes.c_int64.from_address(column_record(table, column) + COLUMN_ITEMS).value = items
    expected = dropping(SAMPLE_ROWS, 0) if items == 0 else SAMPLE_ROWS
    assert table.toTuples(None, datetime, date, time) == expected


FetchRow = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64, ctypes.c_int32)
OPERATION_SLOTS, FETCH_ROW = ZRWylTableOperations.SIZE // SLOT_BYTES, ZRWylTableOperations.fetchRow.slot


def test_a_reader_that_runs_out_early_gives_the_rows_it_gave(table):
    # The reader's operation table is swapped for one whose row fetch gives
    # two rows and then none.
    opened = opened_table(table)
    operations = ctypes.c_void_p.from_address(opened + ZRWylTable.operations.offset)
    original = (ctypes.c_void_p * OPERATION_SLOTS).from_address(operations.value)
    fetch = FetchRow(original[FETCH_ROW])
    calls = []

    def fetch_two(handle, row, flag):
        calls.append((row, flag))
        return fetch(handle, row, flag) if len(calls) <= 2 else None

    hook = FetchRow(fetch_two)
    replacement = (ctypes.c_void_p * OPERATION_SLOTS)(*original)
    replacement[FETCH_ROW] = ctypes.cast(hook, ctypes.c_void_p).value
    saved = operations.value
    operations.value = ctypes.addressof(replacement)
    try:
        rows = table.toTuples(None, datetime, date, time)
    finally:
        operations.value = saved
    assert calls == [(-1, 1), (-1, 0), (-1, 0)]
    assert rows == SAMPLE_ROWS[:2]


# --- callbacks that reach the table being converted ---------------------------------------------

@pytest.mark.parametrize("read", [
    lambda t: t.getInt32Value(2, 0),    # the last row: the reader would give no further one
    lambda t: t.toTuples(None, datetime, date, time),
], ids=["getter", "toTuples"])
def test_a_callback_that_reads_the_table_leaves_the_rows_whole(table, read):
    def reading_date(n):
        assert read(table) is not None
        return date(n)

    assert table.toTuples(None, datetime, reading_date, time) == SAMPLE_ROWS


def test_an_error_handler_that_reads_the_table_leaves_the_rows_whole(table):
    def reading_handler(error):
        table.getInt32Value(2, 0)
        return "?", error.end

    codecs.register_error("mivo-test-reading", reading_handler)
    put_char_cell(table, 0, b"a\xffb")
    rows = table.toTuples("mivo-test-reading", datetime, date, time)
    assert rows == [SAMPLE_ROWS[0][:CHR_SLOT] + ("a?b",) + SAMPLE_ROWS[0][CHR_SLOT + 1:], *SAMPLE_ROWS[1:]]


# Each part destroyed from the date callback of the first row; the rows that
# follow would be read from released memory, so the destroy waits for the
# conversion to end.
DESTROYING_CALLBACKS = """
from action_helpers import DESTROYED_TEXT, parameters, results, run_action

rows = None
for victim in [None, "table", "value", "response"]:
    response = run_action(connect(), "test.table", parameters())[-1]
    [value] = results(response)
    parts = {"response": response, "value": value, "table": value.getTable()}
    waited = []

    def destroying_date(n):
        if victim is not None and not waited:
            parts[victim].destroy()
            waited.append(parts[victim].getLastErrorMessage() != DESTROYED_TEXT)
        return n

    converted = parts["table"].toTuples(None, int, destroying_date, int)
    rows = rows or converted
    print(victim, converted == rows, waited,
          [parts[name].getLastErrorMessage() == DESTROYED_TEXT for name in ["response", "value", "table"]])
print("done")
"""


def test_a_callback_that_destroys_the_table_waits_for_the_conversion(qor_server):
    result = run_isolated(DESTROYING_CALLBACKS, server=qor_server, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    # Every row, the destroy waiting while the conversion ran, and afterwards
    # the victim and what lives in it destroyed.
    assert result.stdout.splitlines() == [
        "None True [] [False, False, False]", "table True [True] [False, False, True]",
        "value True [True] [False, True, True]", "response True [True] [True, True, True]", "done"]
    assert "zrvu:" not in result.stderr
