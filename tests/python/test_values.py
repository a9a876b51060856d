"""MV_QORValue: the getters of values taken from value lists, their texts,
getters on values of another type, list values, and the value that
MV_QORValue() makes.  No server is needed."""
import os
import subprocess
import sys
import textwrap

import pytest

from _py313mivo import MV_QORValue, MV_QORValueList

DESTROYED_TEXT = "Object has already been destroyed"


def item_after(setter, *args):
    """Item 0 of a fresh two-item list after one setter call."""
    lst = MV_QORValueList(2, None, None)
    getattr(lst, setter)(0, "key", *args)
    return lst.getItem(0)


def value_text(method, position, declared):
    return f"in method 'MV_QORValue_{method}', argument {position} of type '{declared}'"


# --- types, keys and number texts ----------------------------------------------------


@pytest.mark.parametrize("setter, args, name", [
    ("setNil", (), "nil"), ("setInt32", (1,), "int32"), ("setInt64", (1,), "int64"),
    ("setDouble", (1.0,), "double"), ("setString", ("s",), "string"), ("setBoolean", (1,), "boolean"),
    ("createListAt", (1,), "list"), ("setBlob", (b"b",), "blob"), ("setDate", (1,), "date"),
    ("setTime", (1,), "time"), ("setDateTime", (1,), "datetime"),
])
def test_type_names(setter, args, name):
    value = item_after(setter, *args)
    assert (value.getType(), value.getTypeName(), value.getKey()) == (name, "value", "key")


@pytest.mark.parametrize("number, text", [
    (-2**63, "-9223372036854775808"), (2**63 - 1, "9223372036854775807"), (0, "0"), (-5, "-5"),
])
def test_number_texts(number, text):
    for setter in ("setInt64", "setTime", "setDateTime"):
        value = item_after(setter, number)
        assert (value.getInt64AsString(), value.getTimeAsString(), value.getDateTimeAsString()) == (text,) * 3


def test_number_text_is_a_copy():
    lst = MV_QORValueList(1, None, None)
    lst.setInt64(0, None, 12)
    value = lst.getItem(0)
    first = value.getInt64AsString()
    lst.setInt64(0, None, -3)
    assert (first, value.getInt64AsString()) == ("12", "-3")


def test_numbers_read_the_slot_as_stored():
    value = item_after("setDate", -2)
    assert (value.getInt32(), value.getDate(), value.getInt64(), value.getTime()) == (-2, -2, -2, -2)
    assert item_after("setInt64", 2**32 + 7).getInt32() == 7


# --- getters on values of another type ---------------------------------------------------


@pytest.mark.parametrize("setter, args", [
    ("setInt32", (0x41414141,)), ("setInt64", (-1,)), ("setDouble", (1.5,)), ("setBoolean", (1,)),
    ("setTime", (0x7FFF00001234,)),
])
def test_pointer_getters_of_a_number_do_not_read_the_slot(setter, args):
    value = item_after(setter, *args)
    assert value.getString() == ""
    assert value.getBlob() is not None
    assert value.getBlobBase64() is None
    assert value.getList() is None
    assert value.getListItem(0) is None
    assert (value.hasKeys(), value.getListNItems()) == (0, 0)


def test_nil_set_over_a_number_reads_no_pointer():
    lst = MV_QORValueList(1, None, None)
    lst.setInt64(0, None, 0x1234)
    lst.setNil(0, None)
    value = lst.getItem(0)
    assert (value.getString(), value.getBlobBase64(), value.getList()) == ("", None, None)


def test_a_string_value_has_no_blob_and_no_items():
    value = item_after("setString", "text")
    assert (value.getBlobBase64(), value.getList(), value.getListNItems()) == (None, None, 0)


def test_blob_pointer_is_an_opaque_object():
    blob = item_after("setBlob", b"xyz").getBlob()
    assert type(blob).__name__ == "SwigPyObject"
    assert repr(blob).startswith("<Swig Object of type 'void *' at ")
    assert blob.own() is False


# --- list values ----------------------------------------------------------------------------


@pytest.fixture
def list_value():
    lst = MV_QORValueList(1, None, None)
    child = lst.createListAt(0, "outer", 3)
    child.setInt32(0, "a", 1)
    child.setString(2, "c", "three")
    return lst.getItem(0)


def test_list_items_one_by_one(list_value):
    assert list_value.getListNItems() == 3
    items = [list_value.getListItem(i) for i in range(3)]
    assert [item.getKey() for item in items] == ["a", None, "c"]
    assert (items[0].getInt32(), items[1].getType(), items[2].getString()) == (1, "nil", "three")
    assert all(item.thisown is False and item.getTypeName() == "value" for item in items)


def test_each_list_item_is_a_new_value(list_value):
    assert list_value.getListItem(0) != list_value.getListItem(0)


@pytest.mark.parametrize("index", [-1, 3, 2**31 - 1])
def test_list_item_outside_the_list(list_value, index):
    assert list_value.getListItem(index) is None
    assert list_value.getLastErrorMessage() == f"Index {index} is outside the range 0 to 3."


@pytest.mark.parametrize("argument, exception", [(2**31, OverflowError), ("0", TypeError), (0.0, TypeError)])
def test_list_item_argument_errors(list_value, argument, exception):
    with pytest.raises(exception) as raised:
        list_value.getListItem(argument)
    assert str(raised.value) == value_text("getListItem", 2, "int32_t")


@pytest.mark.parametrize("first_key, later_key, keyed", [
    ("k", None, 1), (None, "k", 0), ("", "k", 0),
])
def test_keys_of_a_list_are_judged_by_its_first_item(first_key, later_key, keyed):
    lst = MV_QORValueList(1, None, None)
    child = lst.createListAt(0, None, 2)
    child.setInt32(0, first_key, 1)
    child.setInt32(1, later_key, 2)
    assert lst.getItem(0).hasKeys() == keyed


def test_an_empty_list_value_has_no_keys():
    lst = MV_QORValueList(1, None, None)
    lst.createListAt(0, "k", 0)
    assert (lst.getItem(0).hasKeys(), lst.getItem(0).getListNItems()) == (0, 0)


def test_list_of_a_list_value(list_value):
    view = list_value.getList()
    assert (view.getNItems(), view.getItem(2).getString(), view.thisown) == (3, "three", False)
    del view
    assert list_value.getListItem(2).getString() == "three"


# --- the value that MV_QORValue() makes -------------------------------------------------------


def test_plain_value_answers_like_a_value_without_record():
    value = MV_QORValue()
    assert (value.thisown, value.getTypeName(), value.getSOptions(), value.isNULL()) == (True, "none", "", 0)
    assert value.getLastErrorMessage() == ""
    assert (value.getType(), value.getKey(), value.getInt32(), value.getInt64(), value.getDouble()) == \
        ("unknown", None, 0, 0, 0.0)
    assert (value.getString(), value.getBlobBase64(), value.getList(), value.getListItem(0)) == \
        ("", None, None, None)
    assert (value.hasKeys(), value.blobNBytes(), value.getListNItems(), value.getBoolean()) == (0, 0, 0, 0)
    assert value.getInt64AsString() == "0"
    assert value.getBlob() is not None


def test_plain_value_argument_count():
    with pytest.raises(TypeError) as raised:
        MV_QORValue(1)
    assert str(raised.value) == "new_MV_QORValue expected 0 arguments, got 1"


def test_plain_value_record_goes_back_to_the_heap():
    """Checked mode reports a block given to the kernel that it never handed out."""
    env = dict(os.environ, ZRDEV_CHECKED="1")
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    code = textwrap.dedent("""
        from _py313mivo import MV_QORValue, MV_QORValueList
        MV_QORValueList(1, None, None)   # boots the kernel
        for _ in range(100):
            MV_QORValue()
            MV_QORValue().destroy()
            v = MV_QORValue(); v.getInt32(); v.destroy(); v.destroy()
        print("done")
    """)
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "done"
    assert "zrvu:" not in result.stderr


# --- an emptied value ----------------------------------------------------------------------------


@pytest.mark.parametrize("make", [MV_QORValue, lambda: item_after("setString", "s")])
def test_every_method_of_an_emptied_value(make):
    value = make()
    value.destroy()
    assert (value.thisown, value.getTypeName(), value.getSOptions(), value.isNULL()) == (False, "none", "", 1)
    assert value.getLastErrorMessage() == DESTROYED_TEXT
    assert (value.getType(), value.getKey(), value.getString()) == ("unknown", None, "")
    assert (value.getInt32(), value.getDate(), value.getInt64(), value.getTime(), value.getDateTime()) == (0,) * 5
    assert (value.getDouble(), value.getBoolean(), value.blobNBytes(), value.getListNItems()) == (0.0, 0, 0, 0)
    assert (value.getBlobBase64(), value.getList(), value.getListItem(0), value.hasKeys()) == (None, None, None, 0)
    assert (value.getInt64AsString(), value.getTimeAsString(), value.getDateTimeAsString()) == (None,) * 3
    assert value.getBlob() is not None
    assert value.destroy() is None

