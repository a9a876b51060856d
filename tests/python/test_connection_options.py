"""The connection's option table: its entries, defaults and type names, the
getters and setters of every type with their failure values and texts, the
argument conversions of the option methods, and the data-message switches."""
import ctypes
import math
import struct

import pytest

from kernel_abi import QOR_OPTION_DOUBLE, QOR_OPTION_INT32, QOR_OPTION_INT64, QOR_OPTION_STRING, QORConnectionOption

NO_OPTION = -1979713496     # 0x89fff828
OTHER_TYPE = -1979713495    # 0x89fff829
BOOLEANS = ["print_messages", "trace_actions", "trace_ui_actions"]


@pytest.fixture
def connection(mivo_connect):
    return mivo_connect()


def readable_ranges() -> list[tuple[int, int]]:
    with open("/proc/self/maps") as maps:
        fields = [line.split()[:2] for line in maps]
    return [tuple(int(part, 16) for part in span.split("-")) for span, permissions in fields
            if permissions[0] == "r"]


def holds_text(address: int, wanted: bytes, ranges) -> bool:
    """Whether the bytes at `address` are `wanted`, read one at a time up to the first mismatch."""
    for i, expected in enumerate(wanted):
        if not any(start <= address + i < end for start, end in ranges):
            return False
        if ctypes.c_ubyte.from_address(address + i).value != expected:
            return False
    return True


def option_entry(connection, name: str) -> int:
    """The address of the option's entry (name, type, value, callback) inside
    the connection, found by the entry's pointer to its name; the search
    stops there, inside the connection."""
    base, wanted, ranges = int(connection), name.encode() + b"\0", readable_ranges()
    for offset in range(0, 1024, 8):
        word = ctypes.c_uint64.from_address(base + offset).value
        if word and holds_text(word, wanted, ranges):
            return base + offset
    raise AssertionError(f"no entry for {name}")


def retype(connection, name: str, type_code: int) -> None:
    """Gives an entry another type, with a zero value, so that the setters
    and getters of types no default entry has can be driven."""
    entry = option_entry(connection, name)
    ctypes.c_uint32.from_address(entry + QORConnectionOption.type.offset).value = type_code
    ctypes.c_uint64.from_address(entry + QORConnectionOption.value.offset).value = 0


def test_default_options(connection):
    assert [connection.getBooleanOption(name) for name in BOOLEANS] == [1, 0, 0]
    assert [connection.getOptionType(name) for name in BOOLEANS] == ["boolean"] * 3
    assert connection.getLastErrorMessage() == ""


@pytest.mark.parametrize("name", ["no_such_option", "Print_messages", "print_message", "", None])
def test_unknown_names(connection, name):
    assert connection.getOptionType(name) == "none"
    text = connection.getLastErrorMessage()
    assert text
    if name:
        assert name in text
    for call, failure in [
        (lambda: connection.setBooleanOption(name, 1), NO_OPTION),
        (lambda: connection.getBooleanOption(name), NO_OPTION),  # the code itself as the value
        (lambda: connection.getInt32Option(name), -666),
        (lambda: connection.setInt64OptionFromString(name, "5"), NO_OPTION),
        (lambda: connection.getDoubleOption(name), -666.0),
        (lambda: connection.getStringOption(name), None),
    ]:
        connection.isNULL()  # clears the text
        assert call() == failure
        assert connection.getLastErrorMessage() == text


@pytest.mark.parametrize("value, stored", [(True, 1), (5, 1), (-1, 1), (0, 0), (False, 0)])
def test_set_boolean_option(connection, value, stored):
    assert connection.setBooleanOption("trace_actions", value) == 0
    assert connection.getBooleanOption("trace_actions") == stored


@pytest.mark.parametrize("call, failure", [
    (lambda c: c.setInt32Option("print_messages", 1), OTHER_TYPE),
    (lambda c: c.getInt32Option("print_messages"), -666),
    (lambda c: c.setInt64Option("print_messages", 1), OTHER_TYPE),
    (lambda c: c.setInt64OptionFromString("print_messages", "42"), OTHER_TYPE),
    (lambda c: c.getInt64Option("print_messages"), -666),
    (lambda c: c.setDoubleOption("print_messages", 1.5), OTHER_TYPE),
    (lambda c: c.setStringOption("print_messages", "x"), OTHER_TYPE),
    (lambda c: c.getStringOption("print_messages"), None),
])
def test_other_type_names_the_option(connection, call, failure):
    assert call(connection) == failure
    assert "print_messages" in connection.getLastErrorMessage()
    assert connection.getBooleanOption("print_messages") == 1


def test_get_double_of_another_type_reports_nothing(connection):
    connection.getOptionType("no_such_option")
    assert connection.getDoubleOption("print_messages") == -666.0
    assert connection.getLastErrorMessage() == ""


@pytest.mark.parametrize("type_code, type_name, setter, getter, value", [
    (QOR_OPTION_INT32, "int32", "setInt32Option", "getInt32Option", -7),
    (QOR_OPTION_INT32, "int32", "setInt32Option", "getInt32Option", 2**31 - 1),
    (QOR_OPTION_INT64, "int64", "setInt64Option", "getInt64Option", -2**63),
    (QOR_OPTION_DOUBLE, "double", "setDoubleOption", "getDoubleOption", 2.5),
    (QOR_OPTION_DOUBLE, "double", "setDoubleOption", "getDoubleOption", 3),  # an int passes as a double
    (QOR_OPTION_STRING, "string", "setStringOption", "getStringOption", "zürich"),
])
def test_options_of_every_type(connection, type_code, type_name, setter, getter, value):
    retype(connection, "trace_ui_actions", type_code)
    assert connection.getOptionType("trace_ui_actions") == type_name
    assert getattr(connection, setter)("trace_ui_actions", value) == 0
    assert getattr(connection, getter)("trace_ui_actions") == value
    assert connection.setBooleanOption("trace_ui_actions", 1) == OTHER_TYPE


def test_string_option_replaces_its_value(connection):
    retype(connection, "trace_actions", QOR_OPTION_STRING)
    assert connection.getStringOption("trace_actions") is None
    for value, stored in [("first", "first"), ("second", "second"), (None, "")]:
        assert connection.setStringOption("trace_actions", value) == 0
        assert connection.getStringOption("trace_actions") == stored


@pytest.mark.parametrize("nan", [math.nan, -math.nan, struct.unpack("<d", struct.pack("<Q", 0x7FF0000000000001))[0]])
def test_every_nan_is_stored_as_one(connection, nan):
    retype(connection, "trace_actions", QOR_OPTION_DOUBLE)
    assert connection.setDoubleOption("trace_actions", nan) == 0
    stored = connection.getDoubleOption("trace_actions")
    assert struct.unpack("<Q", struct.pack("<d", stored))[0] == 0xFFFFD10000000000


@pytest.mark.parametrize("value", [math.inf, -math.inf, -0.0])
def test_infinities_and_zero_are_stored_unchanged(connection, value):
    retype(connection, "trace_actions", QOR_OPTION_DOUBLE)
    connection.setDoubleOption("trace_actions", value)
    assert struct.pack("<d", connection.getDoubleOption("trace_actions")) == struct.pack("<d", value)


def test_int64_option_from_string(connection):
    retype(connection, "trace_actions", 3)
    assert connection.setInt64OptionFromString("trace_actions", "-9223372036854775808") == 0
    assert connection.getInt64Option("trace_actions") == -2**63


@pytest.mark.parametrize("text", ["12x", "", None, "9223372036854775808", " 1 2"])
def test_int64_option_from_string_parse_failures(connection, text):
    retype(connection, "trace_actions", 3)
    connection.setInt64Option("trace_actions", 17)
    connection.getOptionType("no_such_option")
    before = connection.getLastErrorMessage()
    status = connection.setInt64OptionFromString("trace_actions", text)
    # The locale's own status comes back; the text is not touched.
    assert status < 0 and status not in (NO_OPTION, OTHER_TYPE)
    assert connection.getLastErrorMessage() == before
    assert connection.getInt64Option("trace_actions") == 17


def test_int64_option_from_string_parses_before_looking_up(connection):
    status = connection.setInt64OptionFromString("no_such_option", "nonsense")
    assert status < 0 and status != NO_OPTION
    assert connection.setInt64OptionFromString("no_such_option", "5") == NO_OPTION


@pytest.mark.parametrize("method, arguments, exception, text", [
    ("setInt32Option", ("print_messages", 2**31), OverflowError, "argument 3 of type 'int32_t'"),
    ("setInt32Option", ("print_messages", 1.5), TypeError, "argument 3 of type 'int32_t'"),
    ("setBooleanOption", ("print_messages", None), TypeError, "argument 3 of type 'int32_t'"),
    ("setInt64Option", ("print_messages", 2**63), OverflowError, "argument 3 of type 'int64_t'"),
    ("setDoubleOption", ("print_messages", 10**400), TypeError, "argument 3 of type 'double'"),
    ("setDoubleOption", ("print_messages", "3"), TypeError, "argument 3 of type 'double'"),
    ("setStringOption", ("print_messages", b"x"), TypeError, "argument 3 of type 'char *'"),
    ("setInt64OptionFromString", ("print_messages", 5), TypeError, "argument 3 of type 'char *'"),
    ("getOptionType", (b"print_messages",), TypeError, "argument 2 of type 'char *'"),
    ("getBooleanOption", ("\udcff",), TypeError, "argument 2 of type 'char *'"),
])
def test_option_argument_errors(connection, method, arguments, exception, text):
    with pytest.raises(exception) as raised:
        getattr(connection, method)(*arguments)
    assert str(raised.value) == f"in method 'MV_QORConnection_{method}', {text}"


def test_option_argument_counts(connection):
    with pytest.raises(TypeError) as raised:
        connection.setBooleanOption("print_messages")
    assert str(raised.value) == "MV_QORConnection_setBooleanOption expected 2 arguments, got 1"
    with pytest.raises(TypeError):
        connection.getBooleanOption()
    with pytest.raises(TypeError):
        connection.getBooleanOption("print_messages", "trace_actions")


def test_data_message_switches_and_zero_indexes(connection):
    connection.getOptionType("no_such_option")
    assert connection.enableDataMessages() == 0
    assert connection.getLastErrorMessage() == ""
    assert connection.disableDataMessages() == 0
    connection.getOptionType("no_such_option")
    text = connection.getLastErrorMessage()
    assert connection.setZeroIndexedParameters() is None
    assert connection.getLastErrorMessage() == text
