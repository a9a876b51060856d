"""MV_QORValueList: parameter lists built by index with every setter and read
back through getItem(i), nested lists, argument errors, ownership of what a
list hands out, and emptied lists.  No server is needed."""
import math
import os
import struct
import subprocess
import sys
import textwrap

import pytest

from _py313mivo import MV_QORError, MV_QORValue, MV_QORValueList

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
INT64_MIN, INT64_MAX = -2**63, 2**63 - 1
MISSING_NAN_BITS = 0xFFFFD10000000000
BAD_INPUT_TEXT = "Bad input, or the buffer is too small."


def bits(x: float) -> int:
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b: int) -> float:
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def index_text(index, count):
    return f"Index {index} is outside the range 0 to {count}."


@pytest.fixture
def lst():
    return MV_QORValueList(3, None, None)


# --- construction -------------------------------------------------------------


def test_new_list_has_nil_items_without_keys():
    lst = MV_QORValueList(2, "locale=en_US  ", None)
    assert lst.getTypeName() == "valuelist"
    assert lst.getSOptions() == "locale=en_US"
    assert lst.getNItems() == 2 and lst.isNULL() == 0 and lst.thisown
    for i in range(2):
        item = lst.getItem(i)
        assert (item.getType(), item.getKey()) == ("nil", None)


def test_negative_size_makes_no_list_and_writes_no_text():
    error = MV_QORError(None)
    with pytest.raises(SystemError):
        MV_QORValueList(-1, None, error)
    assert error.getLastErrorMessage() == ""


@pytest.mark.parametrize("args, exception, text", [
    ((1, None, None, None), TypeError, "new_MV_QORValueList expected 3 arguments, got 4"),
    ((), TypeError, "new_MV_QORValueList expected 3 arguments, got 0"),
    ((2**31, None, None), OverflowError, "in method 'new_MV_QORValueList', argument 1 of type 'int32_t'"),
    (("1", None, None), TypeError, "in method 'new_MV_QORValueList', argument 1 of type 'int32_t'"),
    ((1, b"a=1", None), TypeError, "in method 'new_MV_QORValueList', argument 2 of type 'char *'"),
    ((1, None, "error"), TypeError, "in method 'new_MV_QORValueList', argument 3 of type 'QORError *'"),
    ((1, None, MV_QORValue()), TypeError, "in method 'new_MV_QORValueList', argument 3 of type 'QORError *'"),
])
def test_constructor_argument_errors(args, exception, text):
    with pytest.raises(exception) as raised:
        MV_QORValueList(*args)
    assert str(raised.value) == text


def test_constructor_keywords_are_ignored_but_not_counted():
    assert MV_QORValueList(1, None, None, extra=1).getNItems() == 1
    with pytest.raises(TypeError) as raised:
        MV_QORValueList(nItems=1, soptions=None, error=None)
    assert str(raised.value) == "new_MV_QORValueList expected 3 arguments, got 0"


# --- every setter, read back ----------------------------------------------------


@pytest.mark.parametrize("setter, value, type_name, read", [
    ("setInt32", INT32_MIN, "int32", lambda v: v.getInt32()),
    ("setInt32", INT32_MAX, "int32", lambda v: v.getInt64()),   # widened with its sign
    ("setInt32", -1, "int32", lambda v: v.getInt64()),
    ("setInt64", INT64_MIN, "int64", lambda v: v.getInt64()),
    ("setInt64FromString", "-42", "int64", lambda v: v.getInt64()),
    ("setDate", -5, "date", lambda v: v.getDate()),
    ("setTime", INT64_MAX, "time", lambda v: v.getTime()),
    ("setDateTime", INT64_MIN, "datetime", lambda v: v.getDateTime()),
    ("setDouble", -2.5, "double", lambda v: v.getDouble()),
    ("setString", "h\u00e9llo", "string", lambda v: v.getString()),
    ("setBoolean", 5, "boolean", lambda v: v.getBoolean()),
    ("setBlob", b"a\x00b", "blob", lambda v: (v.blobNBytes(), v.getBlobBase64())),
    ("setBlobFromBase64", "YQBi", "blob", lambda v: (v.blobNBytes(), v.getBlobBase64())),
])
def test_setter_writes_type_key_and_value(lst, setter, value, type_name, read):
    expected = {"setInt64FromString": -42, "setBoolean": 5, "setBlob": (3, "YQBi"),
                "setBlobFromBase64": (3, "YQBi")}.get(setter, value)
    assert getattr(lst, setter)(1, "name", value) is None
    item = lst.getItem(1)
    assert (item.getType(), item.getKey(), read(item)) == (type_name, "name", expected)
    assert lst.getLastErrorMessage() == ""


def test_set_nil_keeps_key_and_reads_as_nil(lst):
    lst.setString(0, "k", "text")
    lst.setNil(0, None)
    item = lst.getItem(0)
    assert (item.getType(), item.getKey(), item.getString()) == ("nil", "k", "")


@pytest.mark.parametrize("setter, value", [
    ("setNil", None), ("setInt32", 1), ("setInt64", 1), ("setInt64FromString", "1"), ("setDate", 1),
    ("setTime", 1), ("setDateTime", 1), ("setDouble", 1.0), ("setString", "x"), ("setBoolean", 1),
    ("setBlobFromBase64", "AA=="), ("setBlob", b"x"),
])
def test_keys_survive_sets_without_a_key(lst, setter, value):
    args = () if setter == "setNil" else (value,)
    lst.setInt32(0, "first", 7)
    getattr(lst, setter)(0, None, *args)
    getattr(lst, setter)(0, "", *args)
    assert lst.getItem(0).getKey() == "first"
    getattr(lst, setter)(1, None, *args)
    assert lst.getItem(1).getKey() is None


def test_key_and_text_stop_at_an_embedded_nul(lst):
    lst.setString(0, "ke\x00y", "te\x00xt")
    item = lst.getItem(0)
    assert (item.getKey(), item.getString()) == ("ke", "te")


def test_string_of_none_is_a_string_item_without_text(lst):
    lst.setString(0, "k", None)
    item = lst.getItem(0)
    assert (item.getType(), item.getString()) == ("string", None)


def test_item_value_shows_later_content(lst):
    item = lst.getItem(0)
    lst.setString(0, "k", "later")
    assert (item.getType(), item.getString()) == ("string", "later")


def test_stored_copies_do_not_depend_on_the_callers_objects(lst):
    data = bytearray(b"abc")
    lst.setBlob(0, "k" * 50, bytes(data))
    data[0] = ord("z")
    lst.setString(1, None, "".join(["t", "e", "x", "t"]))
    assert lst.getItem(0).getBlobBase64() == "YWJj"
    assert lst.getItem(0).getKey() == "k" * 50
    assert lst.getItem(1).getString() == "text"


# --- doubles and booleans ---------------------------------------------------------


@pytest.mark.parametrize("nan_bits", [
    0x7FF8000000000000,   # Python's own NaN
    0xFFF8000000000000,   # negative quiet NaN
    0x7FF0000000000001,   # signalling NaN
    0x7FFFFFFFFFFFFFFF,   # greatest payload
    MISSING_NAN_BITS,
])
def test_every_nan_is_stored_as_the_missing_value_nan(lst, nan_bits):
    lst.setDouble(0, None, from_bits(nan_bits))
    assert bits(lst.getItem(0).getDouble()) == MISSING_NAN_BITS


@pytest.mark.parametrize("value", [math.inf, -math.inf, -0.0, 5e-324, 1.7976931348623157e308])
def test_other_doubles_are_stored_as_given(lst, value):
    lst.setDouble(0, None, value)
    assert bits(lst.getItem(0).getDouble()) == bits(value)


def test_double_accepts_ints(lst):
    lst.setDouble(0, None, 2)
    lst.setDouble(1, None, True)
    assert (lst.getItem(0).getDouble(), lst.getItem(1).getDouble()) == (2.0, 1.0)


@pytest.mark.parametrize("given, boolean, int32", [(5, 5, 5), (True, 1, 1), (False, 0, 0), (256, 0, 256),
                                                  (-1, 255, -1)])
def test_boolean_is_stored_unreduced(lst, given, boolean, int32):
    lst.setBoolean(0, None, given)
    item = lst.getItem(0)
    assert (item.getBoolean(), item.getInt32()) == (boolean, int32)


# --- blobs and base64 ---------------------------------------------------------------


@pytest.mark.parametrize("data, text", [
    (b"", ""), (b"\x00", "AA=="), (b"\x00\x01", "AAE="), (b"\x00\x01\x02", "AAEC"),
    (b"\xff\x00\xfe\x00", "/wD+AA=="),
])
def test_blob_bytes_and_base64_both_ways(lst, data, text):
    lst.setBlob(0, None, data)
    lst.setBlobFromBase64(1, None, text)
    for item in (lst.getItem(0), lst.getItem(1)):
        assert (item.getType(), item.blobNBytes(), item.getBlobBase64()) == ("blob", len(data), text)


def test_base64_of_none_is_an_empty_blob(lst):
    lst.setBlobFromBase64(0, None, None)
    assert (lst.getItem(0).blobNBytes(), lst.getItem(0).getBlobBase64()) == (0, "")


def test_base64_text_is_kept_by_the_value(lst):
    lst.setBlob(0, None, b"\x01\x02\x03\x04")
    item = lst.getItem(0)
    first = item.getBlobBase64()
    lst.setBlob(0, None, b"\x09")
    assert (first, item.getBlobBase64()) == ("AQIDBA==", "CQ==")


@pytest.mark.parametrize("text", ["abc", "A===", "A=AA", "!!!!", "AA==AAAA", "AA AA", "YQ\nB"])
def test_refused_base64_leaves_the_item_and_says_why(lst, text):
    lst.setString(0, "kept", "before")
    assert lst.setBlobFromBase64(0, "other", text) is None
    assert lst.getLastErrorMessage() == BAD_INPUT_TEXT
    item = lst.getItem(0)
    assert (item.getType(), item.getKey(), item.getString()) == ("string", "kept", "before")


def test_blob_of_a_non_bytes_object_raises_before_the_item_is_touched(lst):
    lst.setString(0, "kept", "before")
    for data in ("text", bytearray(b"x"), None, 5):
        with pytest.raises(TypeError):
            lst.setBlob(0, "other", data)
    item = lst.getItem(0)
    assert (item.getType(), item.getKey(), item.getString()) == ("string", "kept", "before")


class Bytes(bytes):
    pass


def test_blob_accepts_a_bytes_subclass(lst):
    lst.setBlob(0, None, Bytes(b"\x00\x00"))
    assert lst.getItem(0).blobNBytes() == 2


# --- 64-bit integers from text --------------------------------------------------------


@pytest.mark.parametrize("text, value", [
    ("0", 0), ("-9223372036854775808", INT64_MIN), ("9223372036854775807", INT64_MAX),
])
def test_int64_from_text(lst, text, value):
    lst.setInt64FromString(0, None, text)
    assert lst.getItem(0).getInt64() == value


@pytest.mark.parametrize("text", ["", None, "12x", "9223372036854775808", "1.5", "--1"])
def test_unparsable_int64_text_leaves_the_item_and_says_why(lst, text):
    lst.setInt32(0, "kept", 3)
    assert lst.setInt64FromString(0, "other", text) is None
    assert lst.getLastErrorMessage() == BAD_INPUT_TEXT
    item = lst.getItem(0)
    assert (item.getType(), item.getKey(), item.getInt32()) == ("int32", "kept", 3)


def test_int64_from_text_needs_a_known_locale():
    lst = MV_QORValueList(1, "locale=zz_ZZ", None)
    lst.setInt64FromString(0, None, "5")
    assert lst.getLastErrorMessage() == "No kernel, or no such service."
    assert lst.getItem(0).getType() == "nil"


def test_int64_text_parse_comes_before_the_index_check(lst):
    lst.setInt64FromString(3, None, "x")
    assert lst.getLastErrorMessage() == BAD_INPUT_TEXT
    lst.setInt64FromString(3, None, "1")
    assert lst.getLastErrorMessage() == index_text(3, 3)


# --- index errors -----------------------------------------------------------------------

SETTERS = [("setNil", ()), ("setInt32", (1,)), ("setInt64", (1,)), ("setInt64FromString", ("1",)),
           ("setDate", (1,)), ("setTime", (1,)), ("setDateTime", (1,)), ("setDouble", (1.0,)),
           ("setString", ("x",)), ("setBoolean", (1,)), ("setBlobFromBase64", ("AA==",)),
           ("setBlob", (b"x",)), ("createListAt", (1,))]


@pytest.mark.parametrize("setter, args", SETTERS)
@pytest.mark.parametrize("index", [-1, 3, INT32_MAX, INT32_MIN])
def test_index_outside_the_list(lst, setter, args, index):
    lst.setInt32(0, "k", 9)
    assert getattr(lst, setter)(index, "key", *args) is None
    assert lst.getLastErrorMessage() == index_text(index, 3)
    assert (lst.getItem(0).getKey(), lst.getItem(0).getInt32()) == ("k", 9)


@pytest.mark.parametrize("setter, args", SETTERS)
def test_list_of_no_items_refuses_every_index(setter, args):
    lst = MV_QORValueList(0, None, None)
    assert lst.getNItems() == 0
    getattr(lst, setter)(0, None, *args)
    assert lst.getLastErrorMessage() == index_text(0, 0)


@pytest.mark.parametrize("index", [-1, 3])
def test_get_item_outside_the_list(lst, index):
    assert lst.getItem(index) is None
    assert lst.getLastErrorMessage() == index_text(index, 3)


def test_a_successful_call_clears_the_last_text(lst):
    lst.setInt32(9, None, 1)
    assert lst.getLastErrorMessage() != ""
    lst.setInt32(0, None, 1)
    assert lst.getLastErrorMessage() == ""


# --- argument errors of the families ------------------------------------------------------


def method_text(method, position, declared):
    return f"in method 'MV_QORValueList_{method}', argument {position} of type '{declared}'"


@pytest.mark.parametrize("method, args, exception, position, declared", [
    ("setInt32", (0, None, 2**31), OverflowError, 4, "int32_t"),
    ("setInt32", (0, None, INT32_MIN - 1), OverflowError, 4, "int32_t"),
    ("setInt32", (0, None, 1.5), TypeError, 4, "int32_t"),
    ("setInt32", (0, None, "1"), TypeError, 4, "int32_t"),
    ("setDate", (0, None, None), TypeError, 4, "int32_t"),
    ("setBoolean", (0, None, 2**40), OverflowError, 4, "int32_t"),
    ("setInt64", (0, None, 2**63), OverflowError, 4, "int64_t"),
    ("setTime", (0, None, INT64_MIN - 1), OverflowError, 4, "int64_t"),
    ("setDateTime", (0, None, 1.0), TypeError, 4, "int64_t"),
    ("setDouble", (0, None, 10**400), TypeError, 4, "double"),
    ("setDouble", (0, None, "1.0"), TypeError, 4, "double"),
    ("setString", (0, None, b"bytes"), TypeError, 4, "char *"),
    ("setString", (0, None, "\udc80"), TypeError, 4, "char *"),
    ("setInt64FromString", (0, None, 5), TypeError, 4, "char *"),
    ("setBlobFromBase64", (0, None, 5), TypeError, 4, "char *"),
    ("setNil", (0, 5), TypeError, 3, "char *"),
    ("setInt32", (0, b"key", 1), TypeError, 3, "char *"),
    ("setNil", ("0", None), TypeError, 2, "int32_t"),
    ("setNil", (2**31, None), OverflowError, 2, "int32_t"),
    ("createListAt", (0, None, 2**31), OverflowError, 4, "int32_t"),
    ("createListAt", (0.0, None, 1), TypeError, 2, "int32_t"),
])
def test_argument_conversion_errors(lst, method, args, exception, position, declared):
    lst.setInt32(0, "k", 1)
    with pytest.raises(exception) as raised:
        getattr(lst, method)(*args)
    assert str(raised.value) == method_text(method, position, declared)
    assert lst.getItem(0).getInt32() == 1  # nothing was called


@pytest.mark.parametrize("argument, exception", [("0", TypeError), (2**31, OverflowError), (None, TypeError)])
def test_get_item_argument_errors(lst, argument, exception):
    with pytest.raises(exception) as raised:
        lst.getItem(argument)
    assert str(raised.value) == method_text("getItem", 2, "int32_t")


@pytest.mark.parametrize("method, expected", [
    ("setNil", 2), ("setInt32", 3), ("setInt64", 3), ("setInt64FromString", 3), ("setDate", 3), ("setTime", 3),
    ("setDateTime", 3), ("setDouble", 3), ("setString", 3), ("setBoolean", 3), ("setBlobFromBase64", 3),
    ("setBlob", 3), ("createListAt", 3),
])
def test_argument_count_errors(lst, method, expected):
    for given in (expected - 1, expected + 1):
        with pytest.raises(TypeError) as raised:
            getattr(lst, method)(*([0] * given))
        assert str(raised.value) == f"MV_QORValueList_{method} expected {expected} arguments, got {given}"


def test_true_passes_as_one_for_an_index(lst):
    lst.setInt32(True, None, 4)
    assert lst.getItem(1).getInt32() == 4



# --- nested lists ---------------------------------------------------------------------------


def test_nested_lists_three_levels_deep(lst):
    child = lst.createListAt(1, "child", 2)
    assert (child.getTypeName(), child.getNItems(), child.thisown) == ("valuelist", 2, False)
    child.setString(0, "name", "c0")
    grandchild = child.createListAt(1, None, 3)
    grandchild.setInt64(2, "deep", -7)
    great = grandchild.createListAt(0, "great", 1)
    great.setBoolean(0, None, 1)
    del child, grandchild, great  # the items belong to the root list

    item = lst.getItem(1)
    assert (item.getType(), item.getKey(), item.getListNItems(), item.hasKeys()) == ("list", "child", 2, 1)
    level2 = item.getListItem(1)
    assert (level2.getType(), level2.getKey(), level2.getListNItems(), level2.hasKeys()) == ("list", None, 3, 1)
    assert (level2.getListItem(2).getKey(), level2.getListItem(2).getInt64()) == ("deep", -7)
    level3 = level2.getListItem(0)
    assert (level3.getKey(), level3.getListNItems(), level3.getListItem(0).getBoolean()) == ("great", 1, 1)
    assert item.getListItem(0).getString() == "c0"


def test_nested_list_of_no_items(lst):
    child = lst.createListAt(0, "empty", 0)
    assert child.getNItems() == 0
    item = lst.getItem(0)
    assert (item.getType(), item.getListNItems(), item.hasKeys(), item.getListItem(0)) == ("list", 0, 0, None)
    assert item.getLastErrorMessage() == index_text(0, 0)


def test_negative_nested_size_is_an_index_error(lst):
    lst.setInt32(1, None, 5)
    assert lst.createListAt(1, None, -1) is None
    assert lst.getLastErrorMessage() == index_text(1, 3)
    assert lst.getItem(1).getInt32() == 5


def test_creating_a_list_again_replaces_the_old_one(lst):
    old = lst.createListAt(0, "k", 2)
    old.setInt32(0, None, 1)
    new = lst.createListAt(0, None, 1)
    old.setInt32(1, None, 2)  # still works, but is no longer part of the parent
    item = lst.getItem(0)
    assert (item.getKey(), item.getListNItems(), item.getListItem(0).getType()) == ("k", 1, "nil")
    assert new.getNItems() == 1


def test_setter_replaces_a_nested_list(lst):
    lst.createListAt(0, None, 2)
    lst.setInt32(0, None, 3)
    assert (lst.getItem(0).getType(), lst.getItem(0).getListNItems()) == ("int32", 0)


def test_list_taken_from_a_list_value_writes_into_its_items(lst):
    lst.createListAt(0, None, 2)
    view = lst.getItem(0).getList()
    assert (view.getTypeName(), view.getNItems(), view.thisown) == ("valuelist", 2, False)
    view.setString(1, "through", "view")
    assert lst.getItem(0).getListItem(1).getString() == "view"
    del view
    assert lst.getItem(0).getListNItems() == 2


# --- ownership ------------------------------------------------------------------------------


def test_what_a_list_hands_out_and_who_owns_it(lst):
    child = lst.createListAt(0, None, 1)
    assert lst.getItem(1).thisown is True
    assert child.thisown is False
    assert child.getItem(0).thisown is True
    assert lst.getItem(0).getList().thisown is False
    assert lst.getItem(0).getListItem(0).thisown is False


def test_results_keep_the_list_alive():
    child = MV_QORValueList(1, None, None).createListAt(0, "k", 1)
    item = MV_QORValueList(1, None, None).getItem(0)
    child.setString(0, None, "still there")
    assert child.getItem(0).getString() == "still there"
    assert item.getType() == "nil"


def test_destroying_a_nested_list_releases_nothing_of_its_parent(lst):
    child = lst.createListAt(0, "k", 1)
    child.setInt32(0, None, 11)
    view = lst.getItem(0).getList()
    child.destroy()
    view.destroy()
    assert child.getNItems() == 0 and child.isNULL() == 1
    item = lst.getItem(0)
    assert (item.getKey(), item.getListItem(0).getInt32()) == ("k", 11)
    lst.setString(1, "after", "x" * 1000)
    assert lst.getItem(1).getString() == "x" * 1000


def test_what_a_destroyed_list_handed_out_acts_as_destroyed(lst):
    child = lst.createListAt(0, None, 1)
    item = lst.getItem(1)
    nested_item = child.getItem(0)
    lst.destroy()
    assert child.getNItems() == 0 and child.getTypeName() == "none"
    assert child.setInt32(0, None, 1) is None and child.createListAt(0, None, 1) is None
    assert item.getTypeName() == "none" and item.getInt32() == 0
    assert nested_item.getLastErrorMessage() == "Object has already been destroyed"
    item.destroy()
    child.destroy()


@pytest.mark.parametrize("destroyed", range(4))
def test_a_destroy_in_a_chain_of_lists_empties_everything_below_it(destroyed):
    chain = [MV_QORValueList(2, None, None)]
    for _ in range(3):
        chain.append(chain[-1].createListAt(0, None, 2))
    beside = [level.createListAt(1, None, 1) for level in chain]
    items = [level.getItem(1) for level in chain]
    chain[destroyed].destroy()
    for level in range(4):
        gone = level >= destroyed
        assert (chain[level].isNULL(), beside[level].isNULL()) == (gone, gone)
        assert items[level].getTypeName() == ("none" if gone else "value")
        assert (chain[level].createListAt(1, None, 1) is None) == gone


def test_results_freed_in_any_order_leave_the_others_to_be_emptied(lst):
    children = [lst.createListAt(0, None, 1) for _ in range(6)]
    grandchildren = [child.createListAt(0, None, 1) for child in children]
    for index in (5, 2, 0):  # the newest, one in the middle and the oldest
        del children[index], grandchildren[index]
    lst.destroy()
    assert [c.isNULL() for c in children + grandchildren] == [1] * 6


def test_a_list_made_again_after_destroy_leaves_what_it_handed_out_destroyed():
    # The child lived in the pool the destroy gave back; the new list's
    # pool is another one.
    result = run_isolated("""
        from _py313mivo import MV_QORValueList
        lst = MV_QORValueList(1, None, None)
        child = lst.createListAt(0, None, 3)
        item = lst.getItem(0)
        lst.destroy()
        lst.__init__(1, None, None)
        print(lst.getNItems(), child.getNItems(), child.isNULL(), item.getType())
    """, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines() == ["1 0 1 unknown"]


def run_isolated(code, **environment):
    env = dict(os.environ, **environment)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=120)


def test_failed_thread_attach_raises_and_changes_nothing():
    result = run_isolated("""
        import os
        from _py313mivo import MV_QORValueList
        lst = MV_QORValueList(2, None, None)
        lst.setInt32(0, "k", 1)
        child = lst.createListAt(1, None, 1)
        os.environ["ZRDEV_FAIL_ATTACH"] = "1"   # read by the kernel at every attach
        for call in (lambda: lst.setInt32(0, None, 2), lambda: lst.setInt64FromString(0, None, "2"),
                     lambda: lst.getItem(0), lambda: lst.createListAt(0, None, 1), lambda: lst.destroy(),
                     lambda: child.destroy()):
            try:
                call()
            except RuntimeError as error:
                print(error)
        del os.environ["ZRDEV_FAIL_ATTACH"]
        print(lst.getItem(0).getInt32(), lst.getItem(0).getType(), child.getNItems())
        lst.destroy()
        print(lst.isNULL(), child.getNItems())
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["Morphing of ZR thread failed"] * 6 + ["1 int32 1", "1 0"]


DEEP_CHAIN = """
import resource, sys, threading
from _py313mivo import MV_QORValueList

STACK = 2 * 1024 * 1024
DEPTH = 40_000

def release(how):
    # Only the innermost list is left, and it holds every list around it.
    inner = MV_QORValueList(1, None, None)
    for _ in range(DEPTH):
        inner = inner.createListAt(0, None, 1)
    if how == "destroy":
        inner.destroy()
    del inner
    print(how, "released", flush=True)

where, how = sys.argv[1:]
if where == "main thread":
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    if hard == resource.RLIM_INFINITY or hard >= STACK:
        resource.setrlimit(resource.RLIMIT_STACK, (STACK, hard))
    release(how)
else:
    threading.stack_size(STACK)
    worker = threading.Thread(target=release, args=(how,))
    worker.start()
    worker.join()
"""


def test_a_deep_chain_of_nested_lists_is_released_without_deep_recursion():
    # Each list keeps its parent; losing the innermost frees them all, on a
    # stack of 2 MiB.  The four runs go side by side.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    cases = [(where, how) for where in ("main thread", "2 MiB thread") for how in ("drop", "destroy")]
    runs = [subprocess.Popen([sys.executable, "-c", DEEP_CHAIN, where, how], env=env, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE) for where, how in cases]
    outcomes = [(run.returncode, out) for run in runs for out, _ in [run.communicate(timeout=300)]]
    assert outcomes == [(0, f"{how} released\n") for _, how in cases]


def test_freeing_parents_before_children_in_every_order():
    # The kernel's checking mode poisons and parks freed memory, so that a
    # use after free shows.
    result = run_isolated(ZRDEV_CHECKED="1", code="""
        import gc, itertools
        from _py313mivo import MV_QORValueList

        def build():
            root = MV_QORValueList(2, None, None)
            child = root.createListAt(0, "child", 2)
            grandchild = child.createListAt(1, None, 2)
            grandchild.setString(0, "g", "deep")
            item = root.getItem(0)
            parts = {"root": root, "child": child, "grandchild": grandchild, "item": item,
                     "child_item": child.getItem(1), "view": item.getList(),
                     "list_item": item.getListItem(1), "deep": grandchild.getItem(0)}
            return parts

        names = list(build())
        chain = ["root", "child", "grandchild", "deep", "item", "view"]
        for order in itertools.permutations(chain):
            parts = build()
            for name in order:
                del parts[name]
                for part in parts.values():
                    part.getTypeName(); part.getLastErrorMessage()
            parts.clear()
            gc.collect()

        for destroyed in names:
            parts = build()
            parts[destroyed].destroy()
            for name, part in parts.items():
                if hasattr(part, "getNItems"):
                    part.getNItems(); part.setInt32(0, None, 1); part.getItem(0)
                else:
                    part.getString(); part.getBlobBase64(); part.getListItem(0); part.hasKeys()
            for name in names:
                parts[name].destroy()
        print("done")
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "done"
    assert "zrvu:" not in result.stderr


# --- an emptied list --------------------------------------------------------------------------


def test_every_method_of_an_emptied_list(lst):
    lst.destroy()
    assert (lst.thisown, lst.getTypeName(), lst.getSOptions(), lst.isNULL()) == (False, "none", "", 1)
    assert lst.getLastErrorMessage() == "Object has already been destroyed"
    assert lst.getNItems() == 0
    for setter, args in SETTERS:
        assert getattr(lst, setter)(0, "k", *args) is None
    assert lst.getItem(0) is None
    assert lst.destroy() is None
    other = MV_QORValueList(1, None, None)
    other.destroy()
    assert hash(lst) == 0 and lst == other
