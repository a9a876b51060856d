"""MV_QORValue.toPython: every value type, lists and dicts, the callbacks,
the error handler argument, argument errors, the host package's blob and a
value without record.  Tables are converted in test_table.py."""
import ctypes
import sys
import types

import pytest

from _py313mivo import MV_QORValue, MV_QORValueList
from action_helpers import parameters, results, run_action, run_isolated
from kernel_abi import QOR_TYPE_TABLE, QORValueRecord
from mivo import blob

IGNORED = object()


def tagged(name):
    """A callback that answers with its name and every argument it got."""
    return lambda *arguments: (name, arguments)


def to_python(value, errors="strict", table_fn=tagged("table"), date_fn=tagged("date"),
              time_fn=tagged("time"), datetime_fn=tagged("datetime")):
    return value.toPython(IGNORED, "extra1", errors, "extra2", table_fn, IGNORED, datetime_fn, date_fn, time_fn)


def item(lst, index=0):
    return to_python(lst.getItem(index))


EVERY_TYPE = [
    (("setNil", "nil"), None),
    (("setInt32", "i32", -2**31), -2**31),
    (("setInt64", "i64", 2**63 - 1), 2**63 - 1),
    (("setDouble", "dbl", -1.25), -1.25),
    (("setString", "str", "grüße"), "grüße"),
    (("setString", "empty", ""), ""),
    (("setBoolean", "t", 1), True),
    (("setBoolean", "f", 0), False),
    (("setDate", "d", 0), ("date", (0,))),
    (("setTime", "t", -2**63), ("time", (-2**63,))),
    (("setDateTime", "dt", 1700000000000), ("datetime", (1700000000000,))),
    (("setBlob", "b", b"\x00\xffab"), blob(b"\x00\xffab")),
    (("setBlob", "nob", b""), blob(b"")),
    (("list", "unkeyed", [("setInt32", None, 1), ("setString", None, "x")]), [1, "x"]),
    (("list", "keyed", [("setInt32", "a", 1), ("list", "b", [])]), {"a": 1, "b": []}),
]


def test_every_type_through_echo(mivo_connect):
    connection = mivo_connect()
    response = run_action(connection, "test.echo", parameters(*(setter for setter, _ in EVERY_TYPE)))[-1]
    assert [to_python(value) for value in results(response)] == [expected for _, expected in EVERY_TYPE]


@pytest.mark.parametrize("items, expected", [
    ([], []),
    ([("setInt32", None, 1), ("setInt32", None, 2)], [1, 2]),
    # The first item alone decides between list and dict.
    ([("setInt32", None, 1), ("setInt32", "k", 2)], [1, 2]),
    ([("setInt32", "k", 1), ("setInt32", None, 2)], {"k": 1, "": 2}),
    # A repeated key keeps the last item.
    ([("setInt32", "a", 1), ("setInt32", "b", 2), ("setInt32", "a", 3)], {"a": 3, "b": 2}),
    ([("list", None, [("list", "deep", [("setString", None, "x")])])], [{"deep": ["x"]}]),
], ids=["empty", "unkeyed", "first-unkeyed", "first-keyed", "repeated-key", "nested"])
def test_lists_and_dicts(items, expected):
    assert item(parameters(("list", None, items))) == expected


def test_boolean_reads_its_first_byte():
    lst = parameters(("setBoolean", None, 2), ("setBoolean", None, 256))
    assert (item(lst, 0), item(lst, 1)) == (True, False)


def test_callbacks_get_one_argument_and_their_result_is_kept():
    calls = []

    def date_fn(*arguments):
        calls.append(arguments)
        return object()

    lst = parameters(("list", None, [("setDate", None, -2**31), ("setDate", None, 7)]))
    converted = to_python(lst.getItem(0), date_fn=date_fn)
    assert calls == [(-2**31,), (7,)]
    assert len(converted) == 2 and all(type(c) is object for c in converted)


def test_ignored_arguments_change_nothing():
    value = parameters(("list", "k", [("setInt32", "a", 1)])).getItem(0)
    first = value.toPython(None, None, None, None, None, None, None, None, None)
    second = value.toPython(1, [], "strict", (), len, "x", len, len, len)
    assert first == second == {"a": 1}


def test_a_failing_callback_ends_the_conversion():
    calls = []

    def date_fn(n):
        calls.append(n)
        if n == 2:
            raise KeyError("stop")
        return n

    lst = parameters(("list", None, [("list", None, [("setDate", None, n) for n in range(1, 5)])]))
    with pytest.raises(KeyError, match="stop"):
        to_python(lst.getItem(0), date_fn=date_fn)
    assert calls == [1, 2]


def test_a_callback_that_is_not_callable_fails_only_when_needed():
    value = parameters(("setInt32", None, 5)).getItem(0)
    assert value.toPython(None, None, None, None, None, None, None, None, None) == 5
    date = parameters(("setDate", None, 5)).getItem(0)
    with pytest.raises(TypeError, match="not callable"):
        date.toPython(None, None, None, None, None, None, None, 42, None)


def test_keys_and_texts_are_decoded_with_the_handler_given():
    value = parameters(("list", None, [("setString", "ключ", "значение")])).getItem(0)
    for errors in (None, "strict", "replace", "surrogateescape"):
        assert to_python(value, errors=errors) == {"ключ": "значение"}


@pytest.mark.parametrize("arguments, message", [
    ((None,) * 8, "MV_QORValue_toPython expected 9 arguments, got 8"),
    ((None,) * 10, "MV_QORValue_toPython expected 9 arguments, got 10"),
    ((None, None, b"strict") + (None,) * 6, "in method 'MV_QORValue_toPython', argument 4 of type 'char \\*'"),
])
def test_argument_errors(arguments, message):
    value = parameters(("setInt32", None, 1)).getItem(0)
    with pytest.raises(TypeError, match=message):
        value.toPython(*arguments)


def test_a_value_without_record_gives_none():
    emptied = parameters(("setInt32", None, 1)).getItem(0)
    emptied.destroy()
    assert to_python(emptied) is None
    assert to_python(MV_QORValue()) is None


@pytest.mark.parametrize("package, error", [
    (None, ImportError),
    (types.ModuleType("mivo"), AttributeError),
], ids=["no-package", "no-blob"])
def test_host_package_is_needed_for_every_value(monkeypatch, package, error):
    value = parameters(("setNil", None)).getItem(0)
    monkeypatch.setitem(sys.modules, "mivo", package)
    with pytest.raises(error):
        to_python(value)


def test_host_package_is_found_as_an_import_would_find_it(monkeypatch):
    import builtins

    value = parameters(("setBlob", None, b"x")).getItem(0)
    # Not imported yet: the import runs.
    monkeypatch.delitem(sys.modules, "mivo")
    converted = to_python(value)
    reimported = sys.modules["mivo"]
    assert type(converted) is reimported.blob and converted.data == b"x"
    # A blob class put in place later is the one used, and so is a package
    # put in place of the imported one.
    monkeypatch.setattr(reimported, "blob", lambda data: ("other", data))
    assert to_python(value) == ("other", b"x")
    replaced = types.ModuleType("mivo")
    replaced.blob = lambda data: ("replaced", data)
    monkeypatch.setitem(sys.modules, "mivo", replaced)
    assert to_python(value) == ("replaced", b"x")
    monkeypatch.setitem(sys.modules, "mivo", reimported)
    # An __import__ of the program's own is called.
    imported = []

    def recording_import(name, *arguments, **keywords):
        imported.append(name)
        return original_import(name, *arguments, **keywords)

    original_import = builtins.__import__
    monkeypatch.setattr(builtins, "__import__", recording_import)
    assert to_python(value) == ("other", b"x")
    assert imported == ["mivo"]


class Other:
    def __init__(self, data):
        self.data = data


def test_a_blob_class_put_in_place_by_a_callback_is_used_by_the_next_value(monkeypatch):
    package = sys.modules["mivo"]
    monkeypatch.setattr(package, "blob", package.blob)

    def date_fn(n):
        package.blob = Other
        return n

    converted = to_python(parameters(("list", None, [("setBlob", None, b"a"), ("setDate", None, 1),
                                                     ("setBlob", None, b"b")])).getItem(0), date_fn=date_fn)
    assert [type(c) for c in converted] == [blob, int, Other]
    assert converted[2].data == b"b"


@pytest.fixture
def counted_imports(monkeypatch):
    """Every name that builtins.__import__ is called with, while the test runs."""
    import builtins

    imported = []
    original_import = builtins.__import__

    def counting_import(name, *arguments, **keywords):
        imported.append(name)
        return original_import(name, *arguments, **keywords)

    monkeypatch.setattr(builtins, "__import__", counting_import)
    return imported


def test_a_programs_import_is_called_once_for_every_value_nested_ones_included(counted_imports):
    value = parameters(("list", None, [("setInt32", None, 1),
                                       ("list", None, [("setInt32", None, 2), ("setNil", None)]),
                                       ("list", None, [("list", "k", [("setBlob", None, b"x")])])])).getItem(0)
    assert to_python(value) == [1, [2, None], {"k": [blob(b"x")]}]
    # The outer list, its three items, the two items of the inner list, the
    # dict's one item and that item's blob.
    assert counted_imports == ["mivo"] * 8


def test_code_under_builtins_of_its_own_has_their_import_called():
    import builtins

    value = parameters(("list", None, [("setInt32", None, 1), ("setInt32", None, 2)])).getItem(0)
    # Found under the interpreter's builtins first, which stay as they are.
    assert to_python(value) == [1, 2]
    imported = []

    def recording_import(name, *arguments, **keywords):
        imported.append(name)
        return builtins.__import__(name, *arguments, **keywords)

    own = dict(vars(builtins), __import__=recording_import)
    namespace = {"__builtins__": own, "value": value}
    exec("converted = value.toPython(None, None, None, None, None, None, None, None, None)", namespace)
    assert namespace["converted"] == [1, 2]
    # The list and its two items.
    assert imported == ["mivo"] * 3


def test_an_import_that_fails_in_the_middle_of_a_list_fails_the_next_value(monkeypatch):
    calls = []

    def date_fn(n):
        calls.append(n)
        monkeypatch.setitem(sys.modules, "mivo", None)
        return n

    # The package is needed for every value, the int after the date as well.
    value = parameters(("list", None, [("setDate", None, 1), ("setInt32", None, 2), ("setDate", None, 3)])).getItem(0)
    with pytest.raises(ImportError):
        to_python(value, date_fn=date_fn)
    assert calls == [1]


def nested(depth):
    lst = MV_QORValueList(1, None, None)
    inner = lst
    for _ in range(depth):
        inner = inner.createListAt(0, None, 1)
    return lst


def test_nesting_deeper_than_the_interpreter_allows_raises_instead_of_crashing():
    assert str(to_python(nested(50).getItem(0))).count("[") == 50
    with pytest.raises(RecursionError):
        to_python(nested(20_000).getItem(0))


# --- type codes the conversion does not know -----------------------------------------------

MARKER = 0x1234_5678_9ABC_DEF0
TYPE, KEY, VALUE = QORValueRecord.type.offset, QORValueRecord.key.offset, QORValueRecord.value.offset


def record_under(value, holds):
    """The address of the value record that `value` views, found as the
    record for which `holds(record)` is true."""
    address = int(value)
    for offset in range(8, 512, 8):
        record = ctypes.c_void_p.from_address(address + offset).value
        if record and holds(record):
            return record
    raise AssertionError("no record found under the value")


def retype(value, code):
    """Gives the record under `value` (an int64 item holding MARKER) the type
    code `code`; the sender of such a value would be a server of another
    version, so the record is changed in place."""
    record = record_under(value, lambda r: ctypes.c_int64.from_address(r + VALUE).value == MARKER)
    ctypes.c_uint32.from_address(record + TYPE).value = code


@pytest.mark.parametrize("code, shown", [(6, 6), (8, 8), (10, 10), (12, 12), (17, 17), (0xFFFFFFFF, -1)])
def test_unknown_type_codes(code, shown):
    lst = parameters(("setInt64", None, MARKER))
    value = lst.getItem(0)
    retype(value, code)
    with pytest.raises(TypeError, match=f"^Unrecognized data type: {shown}$"):
        to_python(value)


def test_an_unknown_type_code_deep_inside_fails_the_whole_conversion():
    lst = parameters(("list", "outer", [("setInt32", "a", 1),
                                        ("list", "inner", [("setInt32", None, 2), ("setInt64", None, MARKER)])]))
    retype(lst.getItem(0).getListItem(1).getListItem(1), 8)
    with pytest.raises(TypeError, match="^Unrecognized data type: 8$"):
        to_python(lst.getItem(0))


# --- texts and keys that are not UTF-8 ---------------------------------------------------------

PLACEHOLDER = b"placeholder"


def with_bytes(value, field_offset, data):
    """Overwrites, in place, the text that the record's key (offset KEY) or
    string (offset VALUE) points to, which holds PLACEHOLDER: a client's own
    list only ever holds UTF-8."""
    def holds(record):
        text = ctypes.c_void_p.from_address(record + field_offset).value
        return bool(text) and ctypes.string_at(text, len(PLACEHOLDER)) == PLACEHOLDER
    record = record_under(value, holds)
    ctypes.memmove(ctypes.c_void_p.from_address(record + field_offset).value, data + b"\0", len(data) + 1)


@pytest.mark.parametrize("errors, expected", [
    ("replace", "a\ufffdb"), ("surrogateescape", "a\udcffb"), ("ignore", "ab"),
])
def test_texts_and_keys_are_decoded_with_the_handler_given(errors, expected):
    string = parameters(("setString", None, PLACEHOLDER.decode())).getItem(0)
    with_bytes(string, VALUE, b"a\xffb")
    keyed = parameters(("list", None, [("setInt32", PLACEHOLDER.decode(), 1)]))
    with_bytes(keyed.getItem(0).getListItem(0), KEY, b"a\xffb")
    assert (to_python(string, errors=errors), to_python(keyed.getItem(0), errors=errors)) == (expected, {expected: 1})


@pytest.mark.parametrize("errors", [None, "strict"])
def test_strict_decoding_of_a_text_or_key_that_is_not_utf8_fails(errors):
    string = parameters(("setString", None, PLACEHOLDER.decode())).getItem(0)
    with_bytes(string, VALUE, b"a\xffb")
    keyed = parameters(("list", None, [("setInt32", None, 0), ("setInt32", PLACEHOLDER.decode(), 1)]))
    with_bytes(keyed.getItem(0).getListItem(1), KEY, b"\xc3")
    dict_key = parameters(("list", None, [("setInt32", PLACEHOLDER.decode(), 1)]))
    with_bytes(dict_key.getItem(0).getListItem(0), KEY, b"\xc3")
    for value in (string, dict_key.getItem(0)):
        with pytest.raises(UnicodeDecodeError):
            to_python(value, errors=errors)
    # The first item has no key: a list, whose items' keys are never decoded.
    assert to_python(keyed.getItem(0), errors=errors) == [0, 1]


def test_a_table_value_the_client_cannot_open_reaches_the_callback_as_none():
    # A table value that carries no table data.
    value = parameters(("setInt64", None, MARKER)).getItem(0)
    record = record_under(value, lambda r: ctypes.c_int64.from_address(r + VALUE).value == MARKER)
    ctypes.c_int64.from_address(record + VALUE).value = 0
    ctypes.c_uint32.from_address(record + TYPE).value = QOR_TYPE_TABLE
    assert to_python(value) == ("table", (None, "extra1", "extra2"))
    assert value.getLastErrorMessage() != ""
    assert value.getTable() is None


def test_a_table_inside_a_list_reaches_the_callback(mivo_connect):
    [table_value] = results(run_action(mivo_connect(), "test.table", parameters())[-1])
    key = table_value.getKey().encode()

    def is_table_record(record):
        text = ctypes.c_void_p.from_address(record + KEY).value
        return (ctypes.c_uint32.from_address(record + TYPE).value == QOR_TYPE_TABLE and bool(text)
                and ctypes.string_at(text) == key)

    lst = parameters(("list", None, [("setInt32", None, 5), ("list", None, [("setInt64", None, MARKER)])]))
    value = lst.getItem(0)
    inner = value.getListItem(1).getListItem(0)
    # The inner item becomes a copy of the response's table record, whose
    # table data stays in the response's pool while table_value lives.
    target = record_under(inner, lambda r: ctypes.c_int64.from_address(r + VALUE).value == MARKER)
    ctypes.memmove(target, record_under(table_value, is_table_record), QORValueRecord.SIZE)

    def table_fn(table, *extras):
        return table.getName(), table.getNRows(), table.thisown, extras

    # The copy brought the record's key along: the inner list is a dict.
    expected = {table_value.getKey(): ("sample", 3, True, ("extra1", "extra2"))}
    assert to_python(value, table_fn=table_fn) == [5, expected]
    assert value.getLastErrorMessage() == ""


# Each owner destroyed from the date callback of the second item; the items
# that follow live in the memory it gives back, so the destroy waits for the
# conversion to end.
DESTROYING_CALLBACKS = """
from _py313mivo import MV_QORValueList
from action_helpers import DESTROYED_TEXT, parameters, results, run_action

def dates(keyed):
    return [("setDate", f"d{i}" if keyed else None, i) for i in range(50)]

def echoed(keyed):
    response = run_action(connect(), "test.echo", parameters(("list", "l", dates(keyed))))[-1]
    [value] = results(response)
    return value, {"response": response, "value": value}

def listed(keyed):
    lst = parameters(("list", None, dates(keyed)))
    value = lst.getItem(0)
    return value, {"list": lst, "value": value}

for make, victim, keyed in [(echoed, "response", False), (echoed, "response", True), (echoed, "value", False),
                            (listed, "list", False), (listed, "value", True)]:
    value, parts = make(keyed)
    waited = []

    def destroying_date(n):
        if n == 1:
            parts[victim].destroy()
            waited.append(parts[victim].getLastErrorMessage() != DESTROYED_TEXT)
        return n

    converted = value.toPython(None, None, None, None, None, None, None, destroying_date, None)
    expected = {f"d{i}": i for i in range(50)} if keyed else list(range(50))
    print(victim, converted == expected, waited,
          [parts[name].getLastErrorMessage() == DESTROYED_TEXT for name in sorted(parts)])
print("done")
"""


def test_a_callback_that_destroys_the_owner_waits_for_the_conversion(qor_server):
    result = run_isolated(DESTROYING_CALLBACKS, server=qor_server, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    # The whole value, the destroy waiting while the conversion ran, and
    # afterwards the victim and the value (which lives in it) destroyed.
    assert result.stdout.splitlines() == [
        "response True [True] [True, True]", "response True [True] [True, True]", "value True [True] [False, True]",
        "list True [True] [True, True]", "value True [True] [False, True]", "done"]
    assert "zrvu:" not in result.stderr


# The import of the host package runs at every conversion, between the reads
# of one list's items: a program's own __import__ may destroy the owner there,
# and the destroy waits for the conversion to end.
DESTROYING_IMPORT = """
import builtins
from action_helpers import DESTROYED_TEXT, parameters

original_import = builtins.__import__
for victim in ["list", "value"]:
    lst = parameters(("list", None, [("setInt32", None, i) for i in range(50)]))
    parts = {"list": lst, "value": lst.getItem(0)}
    calls = []
    waited = []

    def destroying_import(name, *arguments, **keywords):
        calls.append(name)
        if len(calls) == 3:
            parts[victim].destroy()
            waited.append(parts[victim].getLastErrorMessage() != DESTROYED_TEXT)
        return original_import(name, *arguments, **keywords)

    builtins.__import__ = destroying_import
    try:
        converted = parts["value"].toPython(None, None, None, None, None, None, None, None, None)
    finally:
        builtins.__import__ = original_import
    print(victim, converted == list(range(50)), waited,
          [parts[name].getLastErrorMessage() == DESTROYED_TEXT for name in sorted(parts)])
print("done")
"""


def test_an_import_that_destroys_the_owner_waits_for_the_conversion():
    result = run_isolated(DESTROYING_IMPORT, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines() == [
        "list True [True] [True, True]", "value True [True] [False, True]", "done"]
    assert "zrvu:" not in result.stderr
