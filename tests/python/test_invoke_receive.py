"""MV_QORConnection.invoke and receive against the test server: parameters
of every type sent and read back, the action-name rule, traces, pending
responses across invoke and receive, data requests answered inside receive
or handed to the caller, argument errors, and connections freed or
destroyed before what was received from them."""
import base64
import os
import subprocess
import sys

import pytest

from _py313mivo import MV_QORConnection, MV_QORConnectionEventWatcher, MV_QORMessage, MV_QORValueList
from action_helpers import DESTROYED_TEXT, parameters, results, run_action, run_isolated, signed

NOT_CONNECTED = "The connection is not connected."

# (setter, key, arguments, type name, getter, value read back)
EVERY_TYPE = [
    ("setNil", "nil", (), "nil", "getType", "nil"),
    ("setInt32", "int32", (-2**31,), "int32", "getInt32", -2**31),
    ("setInt64", "int64", (2**63 - 1,), "int64", "getInt64", 2**63 - 1),
    ("setInt64FromString", "int64text", ("-9223372036854775808",), "int64", "getInt64AsString",
     "-9223372036854775808"),
    ("setDouble", "double", (-1.5e300,), "double", "getDouble", -1.5e300),
    ("setString", "string", ("grüße \u2603",), "string", "getString", "grüße \u2603"),
    ("setBoolean", "boolean", (1,), "boolean", "getBoolean", 1),
    ("setBlob", "blob", (b"\x00\xffblob\x00",), "blob", "getBlobBase64",
     base64.b64encode(b"\x00\xffblob\x00").decode()),
    ("setBlobFromBase64", "blob64", ("AAEC",), "blob", "blobNBytes", 3),
    ("setDate", "date", (-2**31,), "date", "getDate", -2**31),
    ("setTime", "time", (86399999999,), "time", "getTime", 86399999999),
    ("setDateTime", "datetime", (-2**63,), "datetime", "getDateTime", -2**63),
]


def test_echo_gives_back_every_value_type(mivo_connect):
    connection = mivo_connect()
    lst = parameters(*[(setter, key, *arguments) for setter, key, arguments, *_ in EVERY_TYPE])
    [response] = run_action(connection, "test.echo", lst)
    assert (response.getDispositionSeverity(), response.getNResults()) == (0, len(EVERY_TYPE))
    for value, (_, key, _, type_name, getter, expected) in zip(results(response), EVERY_TYPE):
        assert (value.getKey(), value.getType(), getattr(value, getter)()) == (key, type_name, expected)


def test_echo_gives_back_nested_lists_and_unkeyed_items(mivo_connect):
    connection = mivo_connect()
    lst = parameters(("list", "outer", [("setString", "a", "x"),
                                        ("list", None, [("setInt32", None, 7), ("setNil", None)])]),
                     ("list", "empty", []), ("setInt32", None, 3))
    [response] = run_action(connection, "test.echo", lst)
    outer, empty, unkeyed = results(response)
    assert (outer.getType(), outer.getListNItems(), empty.getListNItems()) == ("list", 2, 0)
    first, inner = outer.getListItem(0), outer.getListItem(1)
    assert (first.getKey(), first.getString()) == ("a", "x")
    assert (inner.getKey(), inner.getListNItems(), inner.getListItem(0).getInt32()) == (None, 2, 7)
    assert inner.getListItem(1).getType() == "nil"
    assert (unkeyed.getKey(), unkeyed.getInt32()) == (None, 3)


def test_a_list_can_be_filled_again_and_sent_again(mivo_connect):
    connection = mivo_connect()
    lst = parameters(("setInt32", "n", 1))
    assert results(run_action(connection, "test.echo", lst)[0])[0].getInt32() == 1
    lst.setInt32(0, "n", 2)
    assert results(run_action(connection, "test.echo", lst)[0])[0].getInt32() == 2
    assert lst.thisown and lst.getNItems() == 1


@pytest.mark.parametrize("sent, server_sees", [
    ("test_echo", "test.echo"),
    ("a_b_c", "a_b.c"),        # only the last underscore becomes a dot
    ("a.b_c", "a.b_c"),        # a name with a dot goes unchanged
    ("x.", "x."),
    ("_ab", "_ab"),            # an underscore at the start is not a separator
    ("ab", "ab"),
    ("a_", "a."),
])
def test_action_name_rule_as_the_server_sees_it(mivo_connect, sent, server_sees):
    [response] = run_action(mivo_connect(), sent, MV_QORValueList(0, None, None))
    if server_sees == "test.echo":
        assert response.getDispositionSeverity() == 0
    else:
        assert response.getDispositionStatus() == f"Unknown action '{server_sees}'"


# --- traces -----------------------------------------------------------------------------------


def traced(connection, capsys, action, lst):
    capsys.readouterr()
    run_action(connection, action, lst)
    return capsys.readouterr()


def test_trace_prints_the_name_as_given_and_the_parameters_by_key(mivo_connect, capsys):
    connection = mivo_connect()
    assert connection.setBooleanOption("trace_actions", True) == 0
    lst = parameters(("setInt32", "zeta", 1), ("setString", "a", "x"),
                     ("list", "k", [("setDouble", None, 0.5), ("setBoolean", None, 0)]))
    out, err = traced(connection, capsys, "test_echo", lst)
    assert out.splitlines() == [
        "[test_echo]",
        '   a    = "x" (string)',
        "   k[1] = 0.5 (double)",
        "   k[2] = false (boolean)",
        "   zeta = 1 (int32)",
    ]   # the closing empty line is an empty text, which the output device does not print
    assert err == ""


def test_trace_prints_items_of_equal_keys_in_list_order(mivo_connect, capsys):
    # Keys that differ only in case order upper case first; items of equal
    # keys keep their list order, each printed once, told apart by value.
    connection = mivo_connect()
    connection.setBooleanOption("trace_actions", 1)
    lst = parameters(("setInt32", "b", 1), ("setInt32", "a", 2), ("setString", "B", "x"), ("setInt32", "a", 3),
                     ("list", "k", [("setInt32", "z", 5), ("setInt32", "y", 6), ("setInt32", "Z", 7),
                                    ("setInt32", "z", 8), ("setInt32", "z", 9)]),
                     ("setInt32", "A", 4), ("setInt32", "b", 10), ("setInt32", "a", 11))
    assert traced(connection, capsys, "test.echo", lst).out.splitlines() == [
        "[test.echo]",
        "   A = 4 (int32)",
        "   a = 2 (int32)",
        "   a = 3 (int32)",
        "   a = 11 (int32)",
        '   B = "x" (string)',
        "   b = 1 (int32)",
        "   b = 10 (int32)",
        "   k.y = 6 (int32)",
        "   k.Z = 7 (int32)",
        "   k.z = 5 (int32)",
        "   k.z = 8 (int32)",
        "   k.z = 9 (int32)",
    ]


def test_trace_of_a_user_interface_call_needs_its_own_option(mivo_connect, capsys):
    connection = mivo_connect()
    connection.setBooleanOption("trace_actions", 1)
    lst = parameters(("setString", "_apptag", "UI"), ("setInt32", "n", 1))
    assert traced(connection, capsys, "test.echo", lst).out == ""
    connection.setBooleanOption("trace_ui_actions", 1)
    assert traced(connection, capsys, "test.echo", lst).out.splitlines()[0] == "[test.echo]"


def test_no_trace_by_default(mivo_connect, capsys):
    assert traced(mivo_connect(), capsys, "test.echo", parameters(("setInt32", "n", 1))) == ("", "")


# Lists nested one in another, the innermost holding the int32 5; the
# statuses go to stderr, the traces to stdout.
DEEP_LIST_TRACES = """
import sys
connection = connect()
connection.setBooleanOption("trace_actions", 1)
for depth in (64, 65, 20_000):
    outer = inner = MV_QORValueList(1, None, None)
    for _ in range(depth):
        inner = inner.createListAt(0, None, 1)
    inner.setInt32(0, None, 5)
    print(depth, connection.invoke("test.echo", outer), connection.getLastErrorMessage(), file=sys.stderr)
"""


def test_trace_of_lists_nested_deeper_than_can_be_sent(qor_server):
    result = run_isolated(DEEP_LIST_TRACES, server=qor_server)
    assert result.returncode == 0, result.stderr[-3000:]
    # Lists are spelled out 64 deep; a deeper one is one line, however deep.
    deepest = "   " + "[1]" * 64 + " = [...] (value-list)"
    assert result.stdout.splitlines() == [
        "[test.echo]", "   " + "[1]" * 64 + " = 5 (int32)",
        "[test.echo]", deepest,
        "[test.echo]", deepest,
    ]
    # The transport refuses such nesting.
    assert result.stderr.splitlines()[-1] == f"20000 {signed(0x89fff819)} The transport could not send the request."


# --- pending responses --------------------------------------------------------------------------


def test_pending_flag_across_invoke_and_receive(mivo_connect):
    connection = mivo_connect()
    assert (connection.hasPendingResponses(), connection.receive()) == (0, None)
    lst = parameters(("setString", "info", "one"), ("setString", "warn", "two"), ("setBoolean", "split", 1))
    assert connection.invoke("test.log", lst) == 0
    assert connection.hasPendingResponses() == 1
    seen = []
    while (message := connection.receive()) is not None:
        response = message.toResponse(connection)
        seen.append((response.getNMessages(), response.hasDisposition(), connection.hasPendingResponses()))
    # Only the response with the disposition ends the action.
    assert seen == [(1, 0, 1), (1, 0, 1), (0, 1, 0)]
    assert connection.receive() is None


def test_the_last_reply_ends_the_action_when_it_is_read(mivo_connect):
    connection = mivo_connect()
    lst = parameters(("setString", "info", "one"), ("setBoolean", "split", 1))
    assert connection.invoke("test.log", lst) == 0
    # Neither message is decoded: what counts is which one was read.
    assert connection.receive() is not None
    assert connection.hasPendingResponses() == 1
    assert connection.receive() is not None
    assert connection.hasPendingResponses() == 0
    assert connection.receive() is None
    # Nothing is left for a watcher to wait for either.
    assert MV_QORConnectionEventWatcher(1, 30000, None, None).addConnection(connection) == -1


# Each step would wait for ever for a reply that was already read, were it
# taken for one still to come; the script's time-out turns that into a failure.
NO_WAIT_FOR_A_READ_REPLY = """
def echo(n):
    lst = MV_QORValueList(1, None, None)
    lst.setInt32(0, "n", n)
    return lst

def number(message):
    return message.toResponse(connection).getNextResult().getInt32()

connection = connect()
assert connection.invoke("test.echo", echo(1)) == 0
first = connection.receive()
assert connection.receive() is None
assert connection.invoke("test.echo", echo(2)) == 0, connection.getLastErrorMessage()
# The first action's reply, decoded only now, leaves the second one pending.
assert number(first) == 1
assert connection.hasPendingResponses() == 1
assert number(connection.receive()) == 2
assert connection.receive() is None
assert connection.invoke("test.echo", echo(3)) == 0
assert number(connection.receive()) == 3
print("done")
"""


def test_no_call_waits_for_a_reply_already_read(qor_server):
    result = run_isolated(NO_WAIT_FOR_A_READ_REPLY, server=qor_server, timeout=60)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines()[-1:] == ["done"]


def test_invoke_drops_the_replies_an_earlier_action_left(mivo_connect):
    connection = mivo_connect()
    lst = parameters(*[("setString", "info", f"m{i}") for i in range(3)], ("setBoolean", "split", 1))
    connection.invoke("test.log", lst)
    assert connection.receive().toResponse(connection).getNextMessage() == "m0"
    [response] = run_action(connection, "test.echo", parameters(("setString", "echo", "fresh")))
    assert results(response)[0].getString() == "fresh"
    assert connection.receive() is None


def test_receive_with_nothing_pending_leaves_the_last_error(mivo_connect):
    connection = mivo_connect()
    assert connection.setBooleanOption("no_such_option", 1) == signed(0x89fff828)
    text = connection.getLastErrorMessage()
    assert text and connection.receive() is None
    assert connection.getLastErrorMessage() == text


def test_receive_after_close_with_responses_pending(mivo_connect):
    connection = mivo_connect()
    connection.invoke("test.echo", parameters(("setInt32", "n", 1)))
    connection.close()
    assert connection.receive() is None
    assert connection.getLastErrorMessage() == NOT_CONNECTED
    assert connection.invoke("test.echo", MV_QORValueList(0, None, None)) == signed(0x89fff838)


def test_receive_after_the_server_dropped_the_connection(mivo_connect):
    connection = mivo_connect()
    connection.invoke("test.drop", parameters(("setInt32", "messages", 1)))
    assert connection.receive().toResponse(connection).getNextMessage() is not None
    assert connection.receive() is None
    assert connection.getLastErrorMessage() != ""


# --- data requests ---------------------------------------------------------------------------------


def data_action(requests, timeout_ms=30000, items=(("setInt32", "p", 5), ("setString", "q", "x"))):
    return parameters(("setInt32", "requests", requests), ("setInt32", "timeout_ms", timeout_ms),
                      ("list", "parameters", list(items)))


def test_data_requests_are_answered_inside_receive(mivo_connect):
    connection = mivo_connect()
    connection.invoke("test.data", data_action(requests=3))
    message = connection.receive()
    assert (message.getType(), message.getTag()) == ("response", "client")
    response = message.toResponse(connection)
    assert (response.getDispositionSeverity(), response.getNResults()) == (0, 6)
    values = results(response)
    assert [value.getKey() for value in values] == ["answer", "end"] * 3
    assert [value.getType() for value in values[::2]] == ["list"] * 3
    assert connection.hasPendingResponses() == 0


def test_enabled_data_requests_reach_the_caller(mivo_connect):
    connection = mivo_connect()
    assert connection.enableDataMessages() == 0
    connection.invoke("test.data", data_action(requests=1, timeout_ms=0))
    message = connection.receive()
    assert (message.getType(), message.getTag(), message.getFlags()) == ("request", "data", 0)
    request = message.toRequest(connection)
    assert (request.getActionName(), request.getNParameters()) == ("test.data", 2)
    # Nobody answered: the server gives up on its data request.
    final = connection.receive().toResponse(connection)
    assert (final.getDispositionReason(), final.getDispositionStatus()) == ("network", "No data answer came in time")
    assert connection.disableDataMessages() == 0
    [response] = run_action(connection, "test.data", data_action(requests=1))
    assert response.getDispositionSeverity() == 0


# A peer that lets the client in, answers its first request with a data
# request and closes the connection right after it.  It runs as a process of
# its own: the client holds the interpreter while it waits for the peer.
DATA_REQUEST_THEN_GONE = """
import pathlib, socket, sys
from qor_wire import HEADER, TAG_CLIENT, TAG_DATA, TAG_IDENT, TYPE_IDENT, TYPE_REQUEST, header, load_schema

qor = load_schema(pathlib.Path(sys.argv[1]))

def exactly(peer, count):
    data = b""
    while len(data) < count:
        chunk = peer.recv(count - len(data))
        assert chunk, "the client closed"
        data += chunk
    return data

def frame(peer):
    _, type_, tag, _, length = HEADER.unpack(exactly(peer, HEADER.size))
    return type_, tag, exactly(peer, length)

def send(peer, type_, tag, message):
    payload = message.SerializeToString()
    peer.sendall(header(type_, tag, 0, len(payload)) + payload)

with socket.create_server(("127.0.0.1", 0)) as listener:
    print("PORT", listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    with listener.accept()[0] as peer:
        peer.settimeout(30)
        assert frame(peer)[:2] == (TYPE_IDENT, TAG_IDENT)
        answer = qor.IdentExchange(uuid="scripted")
        answer.disposition.severity = qor.Disposition.NORMAL
        send(peer, TYPE_IDENT, TAG_IDENT, answer)
        # Read whole, so that closing sends an orderly end, not a reset.
        assert frame(peer)[:2] == (TYPE_REQUEST, TAG_CLIENT)
        send(peer, TYPE_REQUEST, TAG_DATA, qor.Request(action_name="scripted.data"))
"""


def test_a_data_answer_to_a_peer_that_has_gone_was_not_sent(mivo_connect, build_dir):
    environment = dict(os.environ, PYTHONPATH=os.path.dirname(__file__))
    with subprocess.Popen([sys.executable, "-c", DATA_REQUEST_THEN_GONE, str(build_dir)], env=environment,
                          stdout=subprocess.PIPE, text=True) as peer:
        port = int(peer.stdout.readline().split()[1])
        connection = mivo_connect(host="127.0.0.1", port=port)
        assert connection.invoke("scripted.data", MV_QORValueList(0, None, None)) == 0
        assert peer.wait(30) == 0
    # The data request is still read; its answer finds the peer gone.
    assert connection.receive() is None
    assert connection.getLastErrorMessage() == "Could not send the data answer."
    assert connection.isConnected() == 0


# --- argument errors and emptied connections ----------------------------------------------------------


@pytest.mark.parametrize("arguments, exception, text", [
    (("test.echo",), TypeError, "MV_QORConnection_invoke expected 2 arguments, got 1"),
    (("test.echo", None, None), TypeError, "MV_QORConnection_invoke expected 2 arguments, got 3"),
    ((b"test.echo", None), TypeError, "in method 'MV_QORConnection_invoke', argument 2 of type 'char *'"),
    (("\udcff", None), TypeError, "in method 'MV_QORConnection_invoke', argument 2 of type 'char *'"),
    (("test.echo", [1]), TypeError, "in method 'MV_QORConnection_invoke', argument 3 of type 'QORValueList *'"),
    (("test.echo", MV_QORMessage), TypeError,
     "in method 'MV_QORConnection_invoke', argument 3 of type 'QORValueList *'"),
])
def test_invoke_argument_errors(mivo_connect, arguments, exception, text):
    connection = mivo_connect()
    # A type in the table stands for a new instance of it: a wrapper of another type.
    arguments = [argument() if isinstance(argument, type) else argument for argument in arguments]
    with pytest.raises(exception) as raised:
        connection.invoke(*arguments)
    assert str(raised.value) == text
    assert connection.hasPendingResponses() == 0


@pytest.mark.parametrize("action, has_list, status", [
    (None, True, 0x89fff816),
    ("test.echo", False, 0x89fff817),
])
def test_invoke_without_action_or_list_returns_the_status(mivo_connect, action, has_list, status):
    connection = mivo_connect()
    lst = MV_QORValueList(0, None, None) if has_list else None
    assert connection.invoke(action, lst) == signed(status)
    assert connection.getLastErrorMessage() != ""
    assert connection.hasPendingResponses() == 0


def test_a_destroyed_list_is_sent_as_no_list(mivo_connect):
    connection = mivo_connect()
    lst = parameters(("setInt32", "n", 1))
    lst.destroy()
    assert connection.invoke("test.echo", lst) == signed(0x89fff817)


def test_receive_tuple_and_keyword_refusals(mivo_connect):
    connection = mivo_connect()
    with pytest.raises(TypeError):
        connection.receive(1)
    with pytest.raises(TypeError):
        connection.invoke(action="test.echo", parameters=None)


def test_emptied_connection_refuses_invoke_and_receives_nothing(mivo_connect):
    connection = mivo_connect()
    connection.destroy()
    assert connection.invoke("test.echo", MV_QORValueList(0, None, None)) == signed(0x89fff80b)
    assert (connection.receive(), connection.getLastErrorMessage()) == (None, DESTROYED_TEXT)


def test_message_keeps_its_connection_alive(mivo_connect):
    connection = mivo_connect()
    connection.invoke("test.echo", parameters(("setInt32", "n", 1)))
    message = connection.receive()
    del connection
    assert message.getTypeName() == "message"
    response = message.toResponse(None)
    assert results(response)[0].getInt32() == 1


# --- freeing and destroying in every order ---------------------------------------------------------------

# The kernel's checking mode poisons and parks freed memory, so that a use
# after free shows.
FREEING_ORDERS = """
import gc, itertools

def build():
    connection = connect()
    lst = MV_QORValueList(2, None, None)
    lst.setString(0, "s", "text")
    lst.createListAt(1, "l", 1).setInt32(0, None, 9)
    connection.invoke("test.echo", lst)
    message = connection.receive()
    response = message.toResponse(connection)
    value = response.getNextResult()
    nested = response.getNextResult()
    return {"connection": connection, "message": message, "response": response, "value": value,
            "nested": nested, "item": nested.getListItem(0), "view": nested.getList()}

def use(parts):
    for part in parts.values():
        part.getTypeName(); part.getLastErrorMessage(); part.isNULL()
        if hasattr(part, "getTag"):
            part.getTag(); part.getType(); part.getFlags(); part.toResponse(None); part.toRequest(None)
        if hasattr(part, "getNextResult"):
            part.getNMessages(); part.getNextResult(); part.getDispositionStatus(); part.getRowsRead()
        if hasattr(part, "getString"):
            part.getString(); part.getInt32(); part.getListItem(0); part.getList()
        if hasattr(part, "getNItems"):
            part.getNItems(); part.getItem(0)
        if hasattr(part, "receive"):
            part.receive(); part.hasPendingResponses()

names = ["connection", "message", "response", "value", "nested"]
for order in itertools.permutations(names):
    parts = build()
    for name in order:
        del parts[name]
        gc.collect()
        use(parts)
    parts.clear()

for destroyed in names + ["item", "view"]:
    parts = build()
    parts[destroyed].destroy()
    use(parts)
    for name in names:
        parts[name].destroy()
    use(parts)
print("done")
"""

REQUEST_FREEING_ORDERS = """
import gc, itertools

def build():
    connection = connect()
    connection.enableDataMessages()
    lst = MV_QORValueList(3, None, None)
    lst.setInt32(0, "requests", 1)
    lst.setInt32(1, "timeout_ms", 0)
    lst.createListAt(2, "parameters", 2)
    connection.invoke("test.data", lst)
    message = connection.receive()
    request = message.toRequest(connection)
    return {"connection": connection, "message": message, "request": request,
            "parameters": request.getParameters()}

def use(parts):
    for part in parts.values():
        part.getTypeName(); part.getLastErrorMessage(); part.isNULL()
        if hasattr(part, "getActionName"):
            part.getActionName(); part.getNParameters(); part.getParameters()
        if hasattr(part, "getNItems"):
            part.getNItems(); part.getItem(0); part.setInt32(0, None, 1)

for order in itertools.permutations(["connection", "message", "request", "parameters"]):
    parts = build()
    for name in order:
        del parts[name]
        gc.collect()
        use(parts)
for destroyed in ["connection", "message", "request", "parameters"]:
    parts = build()
    parts[destroyed].destroy()
    use(parts)
print("done")
"""


@pytest.mark.parametrize("script", [FREEING_ORDERS, REQUEST_FREEING_ORDERS], ids=["response", "request"])
def test_freeing_or_destroying_in_every_order(qor_server, script):
    result = run_isolated(script, server=qor_server, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines()[-1:] == ["done"]
    assert "zrvu:" not in result.stderr
