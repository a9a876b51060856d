"""MV_QORFormatter: the default formats, the splitting of format texts into
name, width and decimals, unknown formats, formatString, the session
encoding put back after every call, argument errors and an emptied object."""
import ctypes
import struct

import pytest
import _py313mivo
from _py313mivo import MV_QORError, MV_QORFormatter
from kernel_abi import ZR_OPTION_BINARY, ZRHndl, entry

UNKNOWN_FORMAT = -1979713504    # 0x89fff820
NO_VALUE = -1979713505          # 0x89fff81f

OPTION = "ZRNLS.GEF_SESSION_CEI"
BINARY_OPTION = ZR_OPTION_BINARY


@pytest.fixture
def formatter():
    made = MV_QORFormatter("", None)
    yield made
    made.destroy()


class SessionEncoding:
    """Reads and writes the kernel option the formatter holds at UTF-8 for
    its calls, through the kernel table whose handle InitializeZR gives."""

    def __init__(self) -> None:
        table = int(_py313mivo.InitializeZR(None))
        assert table, "the kernel is booted by the first formatter"
        self.table = table
        self.units = (ctypes.c_uint16 * len(OPTION))(*OPTION.encode("utf-16-le")[::2])
        self._get = entry(table, ZRHndl.getOption, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint64,
                          ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint64))
        self._set = entry(table, ZRHndl.setOption, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint64,
                          ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_int32,
                          ctypes.c_int32)

    def get(self) -> bytes:
        value, length = ctypes.create_string_buffer(8), ctypes.c_uint64(8)
        assert self._get(self.table, ctypes.addressof(self.units), len(OPTION), BINARY_OPTION,
                         ctypes.addressof(value), ctypes.byref(length)) == 0
        return value.raw[:length.value]

    def set(self, value: bytes) -> None:
        data = ctypes.create_string_buffer(value, len(value))
        assert self._set(self.table, ctypes.addressof(self.units), len(OPTION), 0, BINARY_OPTION,
                         ctypes.addressof(data), len(value), 0, 0) == 0


@pytest.mark.parametrize("call, expected", [
    (lambda f: f.formatDouble(3.5, None, 0), "3.5"),
    (lambda f: f.formatDouble(3, "", 0), "3"),             # an int passes as a double
    (lambda f: f.formatDouble(1 / 3, None, 0), "0.3333333333"),   # BEST12.
    (lambda f: f.formatDouble(123456789.25, None, 0), "123456789.25"),
    (lambda f: f.formatInt32(123456789, None, 0), "1.23E+08"),   # BEST8.
    (lambda f: f.formatInt32(-7, None, 0), "-7"),
    (lambda f: f.formatInt64(2**31, None, 0), "2.15E+09"),
    (lambda f: f.formatString("abc  ", None, 0), "abc"),   # "$.": the value without its trailing blanks
])
def test_default_formats(formatter, call, expected):
    assert call(formatter) == expected
    assert formatter.getLastErrorMessage() == ""


@pytest.mark.parametrize("value, fmt, width, expected", [
    (1234.5678, "F10.2", 0, "1234.57"),
    (1234.5678, "10.2", 0, "1234.57"),        # digits only: the fixed format
    (1234.5678, "F.3", 0, "1234.568"),        # no width: the argument's, else 12
    (1234.5678, "BEST.", 5, "1235"),
    (1234.5678, "BEST.", 0, "1234.5678"),
    (1234.5678, "BEST.", -3, "1234.5678"),
    (1234.5678, "BEST4.", 99, "1235"),        # the text's width beats the argument
    (1234567.891, "COMMA12.2", 0, "1,234,567.89"),
    (0.000123, "E10.", 0, "1.2300E-04"),
    (123456.0, "BEST3.", 0, "***"),           # not even the scientific form fits
    (float("nan"), None, 0, "."),
    (12.5, "best6.", 0, "12.5"),
])
def test_widths_and_decimals(formatter, value, fmt, width, expected):
    assert formatter.formatDouble(value, fmt, width) == expected


def test_int64_beyond_double_precision_formats_the_double(formatter):
    assert formatter.formatInt64(2**53 + 1, "F20.", 0) == str(2**53)


@pytest.mark.parametrize("call, text", [
    (lambda f: f.formatDouble(1.0, "ABC10.2", 0), 'Unknown format "ABC10.2".'),
    (lambda f: f.formatInt32(1, "NOSUCH8.", 0), 'Unknown format "NOSUCH8.".'),
    (lambda f: f.formatString("x", "XYZ.", 0), 'Unknown format "XYZ.".'),
])
def test_unknown_format_gives_none_and_its_text(formatter, call, text):
    assert call(formatter) is None
    assert formatter.getLastErrorMessage() == text
    formatter.formatDouble(1.0, None, 0)          # the next call clears it
    assert formatter.getLastErrorMessage() == ""


def test_format_string_of_none(formatter):
    assert formatter.formatString(None, "$.", 0) is None
    assert formatter.getLastErrorMessage() == "No value was given to format."


def test_format_string_applies_no_format(formatter):
    assert formatter.formatString("  a b  ", "F3.1", 0) == "  a b"
    assert formatter.formatString("é  ", "$8.", 0) == "é"
    assert formatter.formatString("", None, 0) == ""


def test_session_encoding_is_put_back_after_every_call(formatter):
    option = SessionEncoding()
    before = option.get()
    assert before == struct.pack("<i", 20)
    try:
        option.set(struct.pack("<i", 7))
        for call in [lambda: formatter.formatDouble(2.5, None, 0),
                     lambda: formatter.formatInt64(5, "NOSUCH.", 0),
                     lambda: formatter.formatString(None, None, 0),
                     lambda: formatter.formatString("a", None, 0)]:
            call()
            assert option.get() == struct.pack("<i", 7)
    finally:
        option.set(before)


@pytest.mark.parametrize("method, args, exception, text", [
    ("formatInt32", (2**31, None, 0), OverflowError, "in method 'MV_QORFormatter_formatInt32', argument 2 of type 'int32_t'"),
    ("formatDouble", (1.0, None, 2.0), TypeError, "in method 'MV_QORFormatter_formatDouble', argument 4 of type 'int32_t'"),
    ("formatDouble", ("1", None, 0), TypeError, "in method 'MV_QORFormatter_formatDouble', argument 2 of type 'double'"),
    ("formatInt64", (2**63, None, 0), OverflowError, "in method 'MV_QORFormatter_formatInt64', argument 2 of type 'int64_t'"),
    ("formatString", (1, None, 0), TypeError, "in method 'MV_QORFormatter_formatString', argument 2 of type 'char *'"),
    ("formatString", ("a", 5, 0), TypeError, "in method 'MV_QORFormatter_formatString', argument 3 of type 'char *'"),
    ("formatDouble", (1.0, None), TypeError, "MV_QORFormatter_formatDouble expected 3 arguments, got 2"),
])
def test_argument_errors(formatter, method, args, exception, text):
    with pytest.raises(exception) as raised:
        getattr(formatter, method)(*args)
    assert str(raised.value) == text


def test_int64_takes_what_int32_refuses(formatter):
    assert formatter.formatInt64(2**31, "F12.", 0) == "2147483648"


@pytest.mark.parametrize("args, text", [
    ((5, None), "in method 'new_MV_QORFormatter', argument 1 of type 'char *'"),
    (("", 5), "in method 'new_MV_QORFormatter', argument 2 of type 'QORError *'"),
    (("",), "new_MV_QORFormatter expected 2 arguments, got 1"),
])
def test_constructor_argument_errors(args, text):
    with pytest.raises(TypeError) as raised:
        MV_QORFormatter(*args)
    assert str(raised.value) == text


def test_constructor_keeps_options_and_reports_into_given_error():
    error = MV_QORError(None)
    made = MV_QORFormatter("locale=en_US  ", error)
    assert (made.getTypeName(), made.getSOptions(), made.isNULL()) == ("formatter", "locale=en_US", 0)
    assert error.getLastErrorMessage() == ""
    made.destroy()


def test_emptied_formatter(formatter):
    formatter.destroy()
    assert formatter.isNULL() == 1
    for call in [lambda: formatter.formatDouble(1.0, None, 0), lambda: formatter.formatInt32(1, None, 0),
                 lambda: formatter.formatInt64(1, None, 0), lambda: formatter.formatString("a", None, 0)]:
        assert call() is None
    assert formatter.getLastErrorMessage() == "Object has already been destroyed"
    formatter.destroy()


def test_thread_attach_failure_raises(formatter, monkeypatch):
    option = SessionEncoding()
    before = option.get()
    monkeypatch.setenv("ZRDEV_FAIL_ATTACH", "1")   # read by the kernel at every attach
    with pytest.raises(RuntimeError, match="^Morphing of ZR thread failed$"):
        MV_QORFormatter("", None)
    with pytest.raises(RuntimeError, match="^Morphing of ZR thread failed$"):
        formatter.formatDouble(1.0, None, 0)
    monkeypatch.delenv("ZRDEV_FAIL_ATTACH")
    assert option.get() == before
    assert formatter.formatDouble(1.0, None, 0) == "1"
