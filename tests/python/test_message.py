"""MV_QORMessage: messages from receive with their tag, type and flags,
decoding into responses and requests, argument errors, the message that
MV_QORMessage() makes, and emptied messages."""
import pytest

from _py313mivo import MV_QORMessage, MV_QORRequest, MV_QORResponse
from action_helpers import DESTROYED_TEXT, parameters, results, run_isolated

NOT_A_RESPONSE = "The message is not a response."
NOT_A_REQUEST = "The message is not a request."


def echo_message(connection, *items):
    assert connection.invoke("test.echo", parameters(*items)) == 0
    return connection.receive()


def data_request_message(connection):
    connection.enableDataMessages()
    connection.invoke("test.data", parameters(("setInt32", "timeout_ms", 0),
                                              ("list", "parameters", [("setInt32", "p", 1)])))
    return connection.receive()


def test_message_from_receive(mivo_connect):
    connection = mivo_connect("locale=en_US")
    message = echo_message(connection, ("setInt32", "n", 1))
    assert isinstance(message, MV_QORMessage) and message.thisown
    assert (message.getTypeName(), message.isNULL(), message.getLastErrorMessage()) == ("message", 0, "")
    assert (message.getTag(), message.getType(), message.getFlags()) == ("client", "response", 0)
    assert message.getSOptions() == connection.getSOptions() == "locale=en_US"
    assert repr(message).startswith("<Swig Object of type 'QORMessage *' at ")


def test_response_message_decodes_only_as_a_response(mivo_connect):
    connection = mivo_connect()
    message = echo_message(connection, ("setString", "s", "x"))
    assert message.toRequest(connection) is None
    assert message.getLastErrorMessage() == NOT_A_REQUEST
    first, second = message.toResponse(connection), message.toResponse(connection)
    assert isinstance(first, MV_QORResponse) and first.thisown and first != second
    assert results(first)[0].getString() == results(second)[0].getString() == "x"
    assert message.getLastErrorMessage() == ""


def test_request_message_decodes_only_as_a_request(mivo_connect):
    connection = mivo_connect()
    message = data_request_message(connection)
    assert message.toResponse(connection) is None
    assert message.getLastErrorMessage() == NOT_A_RESPONSE
    request = message.toRequest(connection)
    assert isinstance(request, MV_QORRequest) and request.thisown
    assert request.getActionName() == "test.data"


def test_decoded_objects_outlive_their_destroyed_message(mivo_connect):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 4))
    response = message.toResponse(connection)
    message.destroy()
    assert results(response)[0].getInt32() == 4
    message = data_request_message(connection)
    request = message.toRequest(connection)
    del message
    assert (request.getActionName(), request.getNParameters()) == ("test.data", 1)


def test_decoding_without_a_connection(mivo_connect):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 4))
    response = message.toResponse(None)
    assert results(response)[0].getInt32() == 4
    # The action ended when receive read its last reply, decoded or not.
    assert connection.hasPendingResponses() == 0


@pytest.mark.parametrize("method", ["toResponse", "toRequest"])
def test_decoder_argument_errors(mivo_connect, method):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 1))
    decode = getattr(message, method)
    for wrong in (message, "connection", 1):
        with pytest.raises(TypeError) as raised:
            decode(wrong)
        assert str(raised.value) == f"in method 'MV_QORMessage_{method}', argument 2 of type 'QORConnection *'"
    for count in ((), (connection, connection)):
        with pytest.raises(TypeError):
            decode(*count)


def test_self_without_a_client_object_is_refused():
    class Unconstructed(MV_QORMessage):
        def __init__(self):   # the base constructor never runs
            pass
    with pytest.raises(TypeError) as raised:
        Unconstructed().getTag()
    assert str(raised.value) == "in method 'MV_QORMessage_getTag', argument 1 of type 'struct QORMessage *'"



def test_calls_that_cannot_attach_their_thread_raise_and_keep_the_object(mivo_connect, monkeypatch):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 1))
    response = message.toResponse(connection)
    monkeypatch.setenv("ZRDEV_FAIL_ATTACH", "1")   # read by the kernel at every attach
    for call in (message.getTag, message.destroy, response.getNextResult, response.destroy):
        with pytest.raises(RuntimeError, match="Morphing of ZR thread failed"):
            call()
    assert (message.isNULL(), response.isNULL(), message.thisown, response.thisown) == (0, 0, True, True)
    monkeypatch.delenv("ZRDEV_FAIL_ATTACH")
    assert results(response)[0].getInt32() == 1
    message.destroy(), response.destroy()
    assert (message.isNULL(), response.isNULL()) == (1, 1)


def test_a_destroy_that_fails_while_freeing_is_reported_as_unraisable(mivo_connect, monkeypatch):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 1))
    response = message.toResponse(connection)
    reported = []
    monkeypatch.setattr("sys.unraisablehook", lambda report: reported.append((report.exc_value, report.err_msg,
                                                                              report.object)))
    monkeypatch.setenv("ZRDEV_FAIL_ATTACH", "1")
    del message, response
    monkeypatch.delenv("ZRDEV_FAIL_ATTACH")
    assert [(str(error), name) for error, _, name in reported] == [
        ("Morphing of ZR thread failed", "_wrap_delete_MV_QORMessage"),
        ("Morphing of ZR thread failed", "_wrap_delete_MV_QORResponse"),
    ]


# --- emptied and plain messages ---------------------------------------------------------------


def assert_emptied(message, connection):
    assert (message.thisown, message.getTypeName(), message.getSOptions(), message.isNULL()) == (False, "none", "", 1)
    assert message.getLastErrorMessage() == DESTROYED_TEXT
    assert (message.getTag(), message.getType(), message.getFlags()) == ("unknown", None, 0)
    assert (message.toResponse(connection), message.toRequest(connection)) == (None, None)
    assert message.destroy() is None


def test_every_method_of_an_emptied_message(mivo_connect):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 1))
    assert message.destroy() is None
    assert_emptied(message, connection)
    # The action ended when its last reply was read, though it was never decoded.
    assert connection.hasPendingResponses() == 0
    assert connection.receive() is None


def test_message_of_a_destroyed_connection_stands_for_none(mivo_connect):
    connection = mivo_connect()
    message = echo_message(connection, ("setInt32", "n", 1))
    connection.destroy()
    assert message.isNULL() == 1 and message.getLastErrorMessage() == DESTROYED_TEXT
    assert message.toResponse(connection) is None


# Each case: what the script builds, the object destroyed first, and the
# objects of the caller's that outlive it.
OUTLIVING_CHILDREN = """
import ctypes

def freed(address):
    # The checking mode fills memory given back to it with 0xDD and keeps it
    # parked for a while, so it can still be read here.
    return ctypes.string_at(address, 16) == b"\\xdd" * 16

def echo():
    connection = connect()
    lst = MV_QORValueList(1, None, None)
    lst.setInt32(0, "n", 1)
    assert connection.invoke("test.echo", lst) == 0
    message = connection.receive()
    return {"connection": connection, "message": message, "response": message.toResponse(connection)}

def data_request():
    connection = connect()
    connection.enableDataMessages()
    lst = MV_QORValueList(3, None, None)
    lst.setInt32(0, "requests", 1)
    lst.setInt32(1, "timeout_ms", 0)
    lst.createListAt(2, "parameters", 1)
    assert connection.invoke("test.data", lst) == 0
    message = connection.receive()
    return {"connection": connection, "message": message, "request": message.toRequest(connection)}

def table():
    connection = connect()
    assert connection.invoke("test.table", MV_QORValueList(0, None, None)) == 0
    response = connection.receive().toResponse(connection)
    return {"connection": connection, "response": response, "table": response.getNextResult().getTable()}

CASES = [(echo, "connection", ["message", "response"]),
         (data_request, "connection", ["message", "request"]),
         (table, "response", ["table"]),
         (table, "connection", ["response", "table"])]

for build, first, children in CASES:
    for end in ("dropped", "destroyed"):
        parts = build()
        addresses = {name: int(parts[name]) for name in children}
        parts[first].destroy()
        assert all(parts[name].isNULL() == 1 for name in children)
        for name in children:
            child = parts.pop(name)
            if end == "destroyed":
                child.destroy()
            del child
        kept = [name for name in children if not freed(addresses[name])]
        print(build.__name__, first, end, "kept:", *kept)
"""


def test_children_outliving_their_parent_are_freed(qor_server):
    result = run_isolated(OUTLIVING_CHILDREN, server=qor_server, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines() == [f"{build} {first} {end} kept:"
                                          for build, first in [("echo", "connection"), ("data_request", "connection"),
                                                               ("table", "response"), ("table", "connection")]
                                          for end in ("dropped", "destroyed")]
    assert "zrvu:" not in result.stderr


def test_plain_message(mivo_connect):
    message = MV_QORMessage(unused=1)   # keywords are ignored
    assert (message.thisown, message.getTypeName(), message.getSOptions(), message.isNULL()) == (True, "none", "", 0)
    assert message.getLastErrorMessage() == ""
    assert message.getType() is None and message.getFlags() == 0
    assert (message.toResponse(mivo_connect()), message.toRequest(None)) == (None, None)
    message.destroy()
    assert message.isNULL() == 1


def test_plain_message_argument_count():
    with pytest.raises(TypeError) as raised:
        MV_QORMessage(1)
    assert str(raised.value) == "new_MV_QORMessage expected 0 arguments, got 1"


def test_plain_objects_before_the_kernel_is_booted():
    """Records that no client constructor made are safe to query, destroy and
    free while no kernel is there; checked mode shows any block given back
    to the kernel that it never handed out."""
    result = run_isolated("""
        from _py313mivo import MV_QORMessage, MV_QORRequest, MV_QORResponse
        def every_method(obj):
            for name in sorted(n for n in dir(type(obj)) if n.startswith(("get", "is", "has", "to"))):
                method = getattr(obj, name)
                try:
                    print(name, method(None) if name.startswith("to") else method())
                except TypeError:
                    print(name, method())
        for make in (MV_QORMessage, MV_QORRequest, MV_QORResponse):
            every_method(make())
            obj = make(); obj.destroy(); obj.destroy()
            obj = make(); every_method(obj); obj.destroy(); every_method(obj)
        print("done")
    """, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "done"
    assert "zrvu:" not in result.stderr
    lines = result.stdout.splitlines()
    assert "getTypeName none" in lines and "getLastErrorMessage " in lines
