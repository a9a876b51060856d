"""MV_QORTable over the sample table of test.table: how a table reaches
Python (getTable, toPython's table callback), its description and columns,
cells, table and column attributes, argument errors, the zero-filled table
of MV_QORTable() and the emptied object."""
import ctypes
import math

import pytest

from _py313mivo import MV_QORTable
from action_helpers import DESTROYED_TEXT, parameters, results, run_action

INT32_MIN, INT32_MAX, INT64_MIN = -2**31, 2**31 - 1, -2**63


def table_value(connection):
    [value] = results(run_action(connection, "test.table", parameters())[-1])
    return value


@pytest.fixture
def table(mivo_connect):
    value = table_value(mivo_connect())
    table = value.getTable()
    assert table is not None, value.getLastErrorMessage()
    return table


def message(method, position, declared):
    return rf"in method 'MV_QORTable_{method}', argument {position} of type '{declared}'"


# --- how a table reaches Python ---------------------------------------------------------


def test_get_table_is_owned_and_outlives_its_value(mivo_connect):
    table = table_value(mivo_connect()).getTable()
    assert (table.thisown, table.getTypeName(), table.getNRows()) == (True, "table", 3)


def test_to_python_hands_the_table_to_its_callback(mivo_connect):
    value = table_value(mivo_connect())
    calls = []

    def table_fn(*arguments):
        calls.append(arguments)
        return arguments[0].getName()

    assert value.toPython(None, "e1", None, "e2", table_fn, None, None, None, None) == "sample"
    [(table, extra1, extra2)] = calls
    assert (type(table), table.thisown, extra1, extra2) == (MV_QORTable, True, "e1", "e2")
    # The callback kept the table: it is still whole.
    assert (table.getNColumns(), table.getLastErrorMessage()) == (13, "")


def test_a_failing_table_callback_fails_the_conversion(mivo_connect):
    def table_fn(table, extra1, extra2):
        raise LookupError("rejected")

    with pytest.raises(LookupError, match="rejected"):
        table_value(mivo_connect()).toPython(None, None, None, None, table_fn, None, None, None, None)


# --- description and columns -------------------------------------------------------------


def test_description(table):
    assert (table.getName(), table.getLabel(), table.getTitle()) == ("sample", "Sample", "Sample table")
    assert (table.getNColumns(), table.getNRows(), table.getSOptions(), table.isNULL()) == (13, 3, "", 0)


COLUMNS = [
    # name, type, width, items, format
    ("i32", "int32", 4, 1, "F8."),
    ("i64", "int64", 8, 1, "BEST12."),
    ("dbl", "double", 8, 1, "F8.2"),
    ("chr", "char", 8, 1, "$8."),
    ("vch", "varchar", 16, 1, "$16."),  # a varchar's width is its longest text
    ("dec", "decsext", 8, 1, ""),
    ("bin", "binary", 3, 1, "$HEX6."),
    ("vbin", "varbinary", 6, 1, ""),
    ("day", "date", 4, 1, "DATE9."),
    ("clock", "time", 8, 1, "TIME8."),
    ("stamp", "datetime", 8, 1, "DATETIME20."),
    ("i32s", "int32-array", 12, 3, ""),
    ("dbls", "double-array", 16, 2, ""),
]


def test_columns(table):
    described = [(table.getColumnName(c), table.getColumnType(c), table.getColumnWidth(c),
                  table.getColumnArrayNItems(c), table.getColumnFormat(c)) for c in range(13)]
    assert described == COLUMNS
    assert [table.getColumnLabel(c) for c in range(3)] == ["I32", "I64", "DBL"]
    assert table.getColumnName(True) == "i64"


@pytest.mark.parametrize("column", [-1, 13])
def test_column_out_of_range(table, column):
    assert (table.getColumnName(column), table.getColumnLabel(column), table.getColumnFormat(column)) == (None,) * 3
    assert (table.getColumnWidth(column), table.getColumnArrayNItems(column)) == (0, 0)
    assert table.getColumnType(column) == "unknown"
    assert table.getLastErrorMessage() != ""
    # getTypeName leaves the text; the next successful getter clears it.
    table.getTypeName()
    assert table.getLastErrorMessage() != ""
    table.getName()
    assert table.getLastErrorMessage() == ""


@pytest.mark.parametrize("method, arguments, failure, text", [
    ("getColumnName", (2**40,), None, "Index 1099511627776 is outside the range 0 to 12."),
    ("getColumnName", (-2**63,), None, "Index -9223372036854775808 is outside the range 0 to 12."),
    ("getColumnDoubleAttribute", (2**63 - 1, "limits"), 0.0,
     "Index 9223372036854775807 is outside the range 0 to 12."),
    ("getInt32Value", (0, 2**40), 0, "Column 1099511627776 is outside the range 0 to 12."),
    ("getInt32Value", (-2**40, 0), 0, "Row -1099511627776 is outside the range 0 to 2."),
    ("getInt32ArrayValue", (0, 11, 2**40), 0, "Column 11 has no item in the range 0 to 2."),
])
def test_64_bit_indexes_show_whole_in_the_error_text(table, method, arguments, failure, text):
    assert getattr(table, method)(*arguments) == failure
    assert table.getLastErrorMessage() == text


@pytest.mark.parametrize("argument, error", [(1.0, TypeError), ("0", TypeError), (None, TypeError),
                                             (2**63, OverflowError)])
def test_column_argument_errors(table, argument, error):
    with pytest.raises(error, match=message("getColumnName", 2, "int64_t")):
        table.getColumnName(argument)


# --- cells ---------------------------------------------------------------------------------

CELLS = [
    ("getInt32Value", (0, 0), 7),
    ("getInt32Value", (2, 0), INT32_MAX),
    ("getInt64Value", (1, 1), INT64_MIN),
    ("getInt64ValueAsString", (1, 1), "-9223372036854775808"),
    ("getInt64ValueAsString", (2, 1), "-1"),
    ("getDoubleValue", (0, 2), 2.5),
    ("getStringValue", (0, 3), "abc"),
    ("getStringValue", (0, 4), "hello"),
    ("getBinaryNBytes", (0, 6), 3),
    ("getBinaryBase64Value", (0, 6), "AQID"),
    ("getBinaryNBytes", (0, 7), 4),
    ("getBinaryBase64Value", (0, 7), "AP9hYg=="),
    ("getBinaryBase64Value", (1, 7), ""),
    ("getDateValue", (0, 8), 20000),
    ("getDateValue", (1, 8), INT32_MIN),
    ("getTimeValue", (0, 9), 3_600_000_000),
    ("getTimeValueAsString", (1, 9), "-9223372036854775808"),
    ("getDatetimeValue", (0, 10), 1_700_000_000_000),
    ("getDatetimeValueAsString", (0, 10), "1700000000000"),
    # A scalar getter reads an "-array" cell's first item.
    ("getInt32Value", (1, 11), INT32_MIN),
    ("getInt32ArrayValue", (1, 11, 2), INT32_MAX),
    ("getDoubleArrayValue", (0, 12, 1), -1.5),
    ("getInt64ArrayValue", (0, 1, 0), 2**40 + 5),
    ("getInt64ArrayValueAsString", (0, 1, 0), str(2**40 + 5)),
]


@pytest.mark.parametrize("method, arguments, expected", CELLS)
def test_cells(table, method, arguments, expected):
    assert getattr(table, method)(*arguments) == expected
    assert table.getLastErrorMessage() == ""


def test_missing_values_come_back_as_stored(table):
    assert math.isnan(table.getDoubleValue(1, 2))
    assert math.isnan(table.getDoubleArrayValue(1, 12, 0))
    assert table.getBinaryValue(0, 6) is not None


@pytest.mark.parametrize("method, arguments, failure", [
    ("getInt32Value", (0, 13), 0),           # column out of range
    ("getInt32Value", (3, 0), 0),            # row out of range
    ("getDoubleValue", (-1, 0), 0.0),
    ("getInt32ArrayValue", (0, 11, 3), 0),   # item out of range
    ("getInt32ArrayValue", (0, 11, -1), 0),
    ("getDoubleArrayValue", (0, 12, -1), 0.0),
    ("getInt64ArrayValueAsString", (0, 1, -1), "0"),
    ("getInt64Value", (0, 0), 0),            # a column of another type
    ("getStringValue", (0, 5), None),        # decsext is read by no getter
    ("getInt64ValueAsString", (0, 99), "0"),
    ("getBinaryBase64Value", (0, 0), None),
])
def test_cell_failures(table, method, arguments, failure):
    assert getattr(table, method)(*arguments) == failure
    assert table.getLastErrorMessage() != ""


CHR_OFFSET, BIN_COLUMN, BIN_OFFSET = 24, 6, 56


@pytest.mark.parametrize("data, text", [
    (b"12345678", "12345678"),   # a full cell: the varchar's address bytes follow it in the row
    (b"ab  cd  ", "ab  cd  "),   # trailing blanks stay
    (b"ab\0cdefg", "ab"),
])
def test_a_char_cells_text_ends_within_its_width(table, data, text):
    # The 8 bytes of the char cell of row 0, written into the reader's own
    # copy of the row, which the binary cell's address shows.
    ctypes.memmove(int(table.getBinaryValue(0, BIN_COLUMN)) - BIN_OFFSET + CHR_OFFSET, data, 8)
    assert (table.getStringValue(0, 3), table.getStringValue(0, 4)) == (text, "hello")
    assert table.getLastErrorMessage() == ""


def test_a_cell_without_text_or_data(table):
    assert table.getBinaryValue(2, 7) is None
    assert table.getLastErrorMessage() == ""


@pytest.mark.parametrize("method, arguments, error, text", [
    ("getDateValue", (0,), TypeError, "MV_QORTable_getDateValue expected 2 arguments, got 1"),
    ("getDoubleArrayValue", (0, 0), TypeError, "MV_QORTable_getDoubleArrayValue expected 3 arguments, got 2"),
    ("getInt64Value", (0, 0, 0), TypeError, "MV_QORTable_getInt64Value expected 2 arguments, got 3"),
    ("getInt32Value", (0.0, 0), TypeError, message("getInt32Value", 2, "int64_t")),
    ("getInt32Value", (2**63, 0), OverflowError, message("getInt32Value", 2, "int64_t")),
    ("getInt32Value", ("0", 0.0), TypeError, message("getInt32Value", 2, "int64_t")),
    ("getDoubleValue", (0, 1.5), TypeError, message("getDoubleValue", 3, "int64_t")),
    ("getInt32ArrayValue", (0, 0, None), TypeError, message("getInt32ArrayValue", 4, "int64_t")),
])
def test_cell_argument_errors(table, method, arguments, error, text):
    with pytest.raises(error, match=text):
        getattr(table, method)(*arguments)


# --- table attributes ----------------------------------------------------------------------

TABLE_ATTRIBUTES = [
    # key, type, items
    ("owner", "string", 1), ("version", "int32", 1), ("sizes", "int32-array", 2), ("big", "int64", 1),
    ("bigs", "int64-array", 2), ("ratio", "double", 1), ("ratios", "double-array", 2), ("note", "string", 1),
]


def test_walking_the_table_attributes(table):
    keys = [table.getNextAttributeKey() for _ in range(11)]
    assert keys == [key for key, _, _ in TABLE_ATTRIBUTES] + ["odd", None, None]
    assert table.getLastErrorMessage() == ""
    assert [(k, table.getAttributeType(k), table.getAttributeNItems(k)) for k, _, _ in TABLE_ATTRIBUTES] == \
        TABLE_ATTRIBUTES


def test_table_attribute_values(table):
    assert (table.getStringAttribute("owner"), table.getStringAttribute("note")) == ("qor", "naïve")
    assert (table.getInt32Attribute("sizes"), table.getInt32ArrayAttributeItem("sizes", 1)) == (10, 20)
    assert table.getInt32ArrayAttributeItem("version", 0) == 3
    assert (table.getInt64Attribute("bigs"), table.getInt64AttributeAsString("bigs")) == \
        (INT64_MIN, "-9223372036854775808")
    assert table.getInt64ArrayAttributeItemAsString("bigs", True) == "-1"
    assert (table.getDoubleAttribute("ratio"), table.getDoubleArrayAttributeItem("ratios", 1)) == (0.25, 2.5)
    assert table.getLastErrorMessage() == ""


@pytest.mark.parametrize("method, arguments, failure", [
    ("getAttributeType", ("missing",), "unknown"),
    ("getAttributeType", ("odd",), "unknown"),
    ("getAttributeNItems", ("odd",), 0),
    ("getInt32Attribute", ("odd",), 0),
    ("getInt64Attribute", ("ratio",), 0),
    ("getStringAttribute", ("ratio",), None),
    ("getInt64AttributeAsString", ("missing",), "0"),
    ("getInt32ArrayAttributeItem", ("sizes", 2), 0),
    ("getInt32ArrayAttributeItem", ("sizes", -1), 0),
    ("getDoubleArrayAttributeItem", ("owner", 5), 0.0),
])
def test_table_attribute_failures(table, method, arguments, failure):
    assert getattr(table, method)(*arguments) == failure
    assert table.getLastErrorMessage() != ""


@pytest.mark.parametrize("method, arguments, error, text", [
    ("getDoubleArrayAttributeItem", ("ratios",), TypeError,
     "MV_QORTable_getDoubleArrayAttributeItem expected 2 arguments, got 1"),
    ("getInt64ArrayAttributeItem", ("bigs", 1.0), TypeError, message("getInt64ArrayAttributeItem", 3, "int64_t")),
    ("getInt64ArrayAttributeItem", ("bigs", 2**63), OverflowError,
     message("getInt64ArrayAttributeItem", 3, "int64_t")),
    ("getStringAttribute", (b"owner",), TypeError, message("getStringAttribute", 2, r"char \*")),
    ("getAttributeType", ("\udcff",), TypeError, message("getAttributeType", 2, r"char \*")),
])
def test_table_attribute_argument_errors(table, method, arguments, error, text):
    with pytest.raises(error, match=text):
        getattr(table, method)(*arguments)


# --- column attributes ---------------------------------------------------------------------


def test_walking_column_attributes(mivo_connect):
    value = table_value(mivo_connect())
    table = value.getTable()
    assert [table.getNextColumnAttributeKey(0) for _ in range(4)] == ["unit", "scale", None, None]
    # Each column has a cursor of its own; a column without attributes ends at once.
    assert table.getNextColumnAttributeKey(2) == "precision"
    assert (table.getNextColumnAttributeKey(1), table.getLastErrorMessage()) == (None, "")
    # A table made anew from the value starts again.
    assert value.getTable().getNextColumnAttributeKey(0) == "unit"


def test_column_attribute_values(table):
    assert (table.getColumnAttributeType(0, "unit"), table.getColumnStringAttribute(0, "unit")) == ("string", "pcs")
    assert (table.getColumnInt32Attribute(0, "scale"), table.getColumnInt32ArrayAttributeItem(0, "scale", 0)) == \
        (100, 100)
    assert (table.getColumnInt64Attribute(2, "precision"), table.getColumnInt64AttributeAsString(2, "precision"),
            table.getColumnInt64ArrayAttributeItemAsString(2, "precision", 0)) == (2, "2", "2")
    assert table.getColumnInt64ArrayAttributeItem(2, "precision", 0) == 2
    assert (table.getColumnAttributeType(2, "limits"), table.getColumnAttributeNItems(2, "limits")) == \
        ("double-array", 2)
    assert (table.getColumnDoubleAttribute(2, "limits"), table.getColumnDoubleArrayAttributeItem(2, "limits", 1)) \
        == (0.0, 1.0)
    assert table.getLastErrorMessage() == ""


@pytest.mark.parametrize("method, arguments, failure", [
    ("getNextColumnAttributeKey", (13,), None),
    ("getNextColumnAttributeKey", (-1,), None),
    ("getColumnAttributeType", (4, "odd"), "unknown"),
    ("getColumnAttributeNItems", (4, "odd"), 0),
    ("getColumnInt32Attribute", (4, "odd"), 0),
    ("getColumnInt64Attribute", (2, "limits"), 0),
    ("getColumnStringAttribute", (2, "limits"), None),
    ("getColumnInt64AttributeAsString", (0, "missing"), "0"),
    ("getColumnAttributeType", (0, "missing"), "unknown"),
    ("getColumnInt32ArrayAttributeItem", (0, "scale", 1), 0),
    ("getColumnDoubleArrayAttributeItem", (2, "limits", -1), 0.0),
])
def test_column_attribute_failures(table, method, arguments, failure):
    assert getattr(table, method)(*arguments) == failure
    assert table.getLastErrorMessage() != ""


@pytest.mark.parametrize("method, arguments, error, text", [
    ("getColumnAttributeType", (0,), TypeError, "MV_QORTable_getColumnAttributeType expected 2 arguments, got 1"),
    ("getColumnInt32Attribute", (0.0, "scale"), TypeError, message("getColumnInt32Attribute", 2, "int64_t")),
    ("getColumnInt32Attribute", (0.0, b"scale"), TypeError, message("getColumnInt32Attribute", 2, "int64_t")),
    ("getColumnStringAttribute", (0, b"unit"), TypeError, message("getColumnStringAttribute", 3, r"char \*")),
    ("getNextColumnAttributeKey", ("0",), TypeError, message("getNextColumnAttributeKey", 2, "int64_t")),
    ("getColumnInt32ArrayAttributeItem", (0, "scale", 1.0), TypeError,
     message("getColumnInt32ArrayAttributeItem", 4, "int64_t")),
])
def test_column_attribute_argument_errors(table, method, arguments, error, text):
    with pytest.raises(error, match=text):
        getattr(table, method)(*arguments)


# --- the zero-filled table and the emptied object ----------------------------------------------


def test_zero_filled_table():
    table = MV_QORTable(x=1)
    assert (table.getTypeName(), table.getSOptions(), table.getLastErrorMessage(), table.isNULL()) == \
        ("none", "", "", 0)
    assert (table.getNRows(), table.getColumnType(0), table.getName(), table.getInt32Value(0, 0)) == \
        (0, "unknown", None, 0)
    assert (table.getNextAttributeKey(), table.getAttributeType("owner")) == (None, "unknown")
    table.destroy()
    assert table.isNULL() == 1
    with pytest.raises(TypeError, match="new_MV_QORTable expected 0 arguments, got 1"):
        MV_QORTable(1)


def test_emptied_table(table):
    table.destroy()
    assert (table.isNULL(), table.getTypeName(), table.getLastErrorMessage()) == (1, "none", DESTROYED_TEXT)
    assert (table.getColumnType(0), table.getNColumns(), table.getInt32Value(0, 0), table.getStringValue(0, 0)) == \
        ("unknown", 0, 0, None)
    assert (table.getNextAttributeKey(), table.getNextColumnAttributeKey(0)) == (None, None)
    assert (table.getAttributeType("owner"), table.getColumnAttributeType(0, "unit")) == ("unknown", "unknown")
    table.destroy()
    assert table.thisown is False
