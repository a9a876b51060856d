"""MV_QORRequest: data requests of the test server decoded through
toRequest, their parameter lists, the request that MV_QORRequest() makes,
and emptied requests."""
import pytest

from _py313mivo import MV_QORRequest, MV_QORValueList
from action_helpers import DESTROYED_TEXT, parameters

NO_DATA = "The object holds no data to work on."


def data_request(connection, items):
    connection.enableDataMessages()
    assert connection.invoke("test.data", parameters(("setInt32", "timeout_ms", 0),
                                                     ("list", "parameters", items))) == 0
    message = connection.receive()
    return message.toRequest(connection)


@pytest.mark.parametrize("items", [
    [("setInt32", "a", 1), ("setString", "b", "x"), ("list", "c", [("setNil", None)])],
    [],
])
def test_decoded_request_with_its_parameters(mivo_connect, items):
    request = data_request(mivo_connect("locale=en_US"), items)
    assert (request.getTypeName(), request.isNULL(), request.getSOptions()) == ("request", 0, "locale=en_US")
    assert (request.getActionName(), request.getNParameters()) == ("test.data", len(items))
    first, second = request.getParameters(), request.getParameters()
    assert isinstance(first, MV_QORValueList) and first.thisown and second.thisown and first != second
    # The list has the request's count of nil items without keys, not its values.
    assert first.getNItems() == len(items)
    assert [(first.getItem(i).getType(), first.getItem(i).getKey()) for i in range(len(items))] == \
        [("nil", None)] * len(items)
    assert request.getLastErrorMessage() == ""


def test_parameters_outlive_their_request(mivo_connect):
    request = data_request(mivo_connect(), [("setInt32", "a", 1)])
    lst = request.getParameters()
    request.destroy()
    lst.setString(0, "k", "kept")
    assert (lst.getNItems(), lst.getItem(0).getString()) == (1, "kept")


def test_every_method_of_an_emptied_request(mivo_connect):
    request = data_request(mivo_connect(), [("setInt32", "a", 1)])
    assert request.destroy() is None
    assert (request.thisown, request.getTypeName(), request.getSOptions(), request.isNULL()) == (False, "none", "", 1)
    assert (request.getActionName(), request.getNParameters(), request.getParameters()) == (None, 0, None)
    assert request.getLastErrorMessage() == DESTROYED_TEXT
    assert request.destroy() is None


def test_plain_request(mivo_connect):
    mivo_connect()   # the kernel is booted
    request = MV_QORRequest(unused=1)   # keywords are ignored
    assert (request.thisown, request.getTypeName(), request.getSOptions(), request.isNULL()) == (True, "none", "", 0)
    assert request.getLastErrorMessage() == ""
    assert (request.getActionName(), request.getNParameters(), request.getParameters()) == (None, 0, None)
    request.destroy()
    assert (request.isNULL(), request.getLastErrorMessage()) == (1, DESTROYED_TEXT)


def test_plain_request_argument_count_and_ownership():
    with pytest.raises(TypeError) as raised:
        MV_QORRequest(1)
    assert str(raised.value) == "new_MV_QORRequest expected 0 arguments, got 1"
    request = MV_QORRequest()
    request.disown()
    assert not request.thisown
    request.acquire()   # so that freeing it gives the record back


def test_self_without_a_client_object_is_refused():
    class Unconstructed(MV_QORRequest):
        def __init__(self):   # the base constructor never runs
            pass
    with pytest.raises(TypeError) as raised:
        Unconstructed().getActionName()
    assert str(raised.value) == "in method 'MV_QORRequest_getActionName', argument 1 of type 'struct QORRequest *'"
