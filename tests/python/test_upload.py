"""MV_QORConnection.upload against the test server's zrhulmec.upload: files
of every size around the piece length arrive whole and in pieces of 65536
bytes; a file that does not open never reaches the server; the server's
error and stop; a read that fails; printing; not connected; argument errors."""
import hashlib
import os

import pytest

from _py313mivo import MV_QORResponse
import qor_wire
from action_helpers import parameters, results, run_action, run_isolated
from scripted_peer import ScriptedPeer, response_frame

PIECE = 65536
NOT_CONNECTED = "The connection is not connected."


def received(response):
    """What the server reports it received, by result key."""
    values = {}
    for value in results(response):
        getter = {"int64": "getInt64", "string": "getString", "boolean": "getBoolean"}[value.getType()]
        values[value.getKey()] = getattr(value, getter)()
    return values


@pytest.fixture
def file_of(tmp_path):
    def make(content: bytes, name="upload.bin"):
        path = tmp_path / name
        path.write_bytes(content)
        return str(path)
    return make


@pytest.mark.parametrize("size", [0, 1, PIECE, PIECE + 1, 5 * PIECE + 12345])
def test_a_file_arrives_whole_in_pieces_of_65536_bytes(mivo_connect, file_of, size):
    connection = mivo_connect()
    content = os.urandom(size)
    response = connection.upload(file_of(content), parameters())
    assert isinstance(response, MV_QORResponse), connection.getLastErrorMessage()
    assert (response.thisown, response.getDispositionSeverity(), connection.getLastErrorMessage()) == (True, 0, "")
    pieces = -(-size // PIECE)
    # After the last piece comes one data message without a piece.
    assert received(response) == {"bytes": size, "sha256": hashlib.sha256(content).hexdigest(),
                                  "pieces": pieces, "messages": pieces + 1, "read_failed": 0}


def test_a_file_that_does_not_open_reaches_no_server(mivo_connect, file_of, tmp_path):
    connection = mivo_connect()
    missing = str(tmp_path / "missing.bin")
    assert connection.upload(missing, parameters()) is None
    assert connection.getLastErrorMessage() == f"Could not open the file {missing}."
    assert connection.upload(None, None) is None
    assert connection.getLastErrorMessage() == "Could not open the file ."
    # Had a request gone out, its answers would now be read as this upload's.
    response = connection.upload(file_of(b"abc"), None)
    assert received(response)["bytes"] == 3
    [echo] = run_action(connection, "test.echo", parameters(("setInt32", "n", 7)))
    assert results(echo)[0].getInt32() == 7


@pytest.mark.parametrize("status, expected", [
    ("Disk quota exceeded", "Disk quota exceeded"),
    ("x" * 199, "x" * 199),
    ("x" * 200, "x" * 199),
    ("x" * 300, "x" * 199),
    # A character that would not fit whole is left out.
    ("x" * 198 + "\u00e9", "x" * 198),
    ("x" * 196 + "\U0001F600", "x" * 196),
])
def test_the_servers_error_is_the_response_and_its_status_the_text(mivo_connect, file_of, status, expected):
    connection = mivo_connect()
    response = connection.upload(file_of(b"data"), parameters(("setString", "fail", status)))
    assert response is not None
    assert (response.getDispositionSeverity(), response.getDispositionStatus()) == (2, status)
    assert connection.getLastErrorMessage() == expected
    assert received(response)["bytes"] == 4


def test_a_nonzero_status_from_the_server_stops_the_pieces(mivo_connect, file_of):
    connection = mivo_connect()
    response = connection.upload(file_of(os.urandom(4 * PIECE)), parameters(("setInt32", "stop_after", 2)))
    got = received(response)
    assert (got["bytes"], got["pieces"], connection.getLastErrorMessage()) == (2 * PIECE, 2, "")
    # The connection is still in step: the next action gets its own answers.
    assert received(connection.upload(file_of(b"z"), None))["bytes"] == 1


def test_an_upload_first_drops_the_replies_an_earlier_action_left(mivo_connect, file_of):
    connection = mivo_connect()
    earlier = parameters(("setString", "info", "earlier log"), ("setString", "status", "earlier action"),
                         ("setBoolean", "split", 1))
    assert connection.invoke("test.log", earlier) == 0
    # Of the earlier action's two replies only the first is read.
    assert connection.receive().toResponse(connection).getNextMessage() == "earlier log"
    assert connection.hasPendingResponses() == 1
    response = connection.upload(file_of(b"abc"), None)
    assert response is not None, connection.getLastErrorMessage()
    assert (response.getDispositionSeverity(), response.getDispositionStatus()) == (0, None)
    assert received(response)["bytes"] == 3
    # Nothing of either action is left for the next call.
    assert (connection.hasPendingResponses(), connection.receive()) == (0, None)
    [echo] = run_action(connection, "test.echo", parameters(("setInt32", "n", 7)))
    assert results(echo)[0].getInt32() == 7


@pytest.mark.parametrize("print_messages", [0, 1])
def test_an_action_that_ends_while_the_client_waits_breaks_the_upload(mivo_connect, file_of, capfd,
                                                                      print_messages):
    connection = mivo_connect()
    connection.setBooleanOption("print_messages", print_messages)
    items = [("setInt32", "end_after", 1), ("setString", "log", "gave up")]
    response = connection.upload(file_of(os.urandom(3 * PIECE)), parameters(*items))
    # The reply that ended the wait is handed over, printed once.
    assert response is not None
    assert (response.getDispositionSeverity(), response.getDispositionStatus()) == (2, "Upload ended early")
    assert connection.getLastErrorMessage() == "The exchange of the upload broke off."
    assert capfd.readouterr().out.count("gave up") == print_messages
    assert received(connection.upload(file_of(b"next"), None))["bytes"] == 4


# Run in an interpreter of its own: an upload that waits for a data request
# after the final reply would wait for ever, and the time-out ends it.
FINAL_FIRST_REPLY = """
def asked(fail):
    lst = MV_QORValueList(3 if fail else 2, None, None)
    lst.setBoolean(0, "at_once", 1)
    lst.setString(1, "log", "done at once")
    if fail:
        lst.setString(2, "fail", fail)
    return lst

connection = connect()
for fail, severity, text in ((None, 0, ""), ("refused", 2, "refused")):
    response = connection.upload(os.environ["UPLOAD_FILE"], asked(fail))
    assert response is not None, connection.getLastErrorMessage()
    assert (response.getDispositionSeverity(), connection.getLastErrorMessage()) == (severity, text)
    assert (response.getNextMessage(), response.getNextMessage()) == ("done at once", None)
    print("checked", flush=True)
# Still in step: the next upload gets its own replies.
response = connection.upload(os.environ["UPLOAD_FILE"], None)
assert response.getNResults() == 5 and response.getDispositionSeverity() == 0
print("done")
"""


def test_a_first_reply_that_is_final_ends_the_upload(qor_server, file_of):
    result = run_isolated(FINAL_FIRST_REPLY, server=qor_server, timeout=60, UPLOAD_FILE=file_of(b"abc"))
    assert result.returncode == 0, result.stderr[-3000:]
    # That reply's log message is printed once, before the upload returns it.
    assert result.stdout.splitlines() == ["done at once", "checked"] * 2 + ["done"]


def test_a_failed_read_is_passed_to_the_server(mivo_connect, tmp_path):
    connection = mivo_connect()
    # A directory opens for reading, but reading it fails.
    response = connection.upload(str(tmp_path), None)
    assert response is not None, connection.getLastErrorMessage()
    got = received(response)
    assert (got["read_failed"], got["bytes"], got["messages"]) == (1, 0, 1)


@pytest.mark.parametrize("print_messages, fail", [(1, False), (1, True), (0, True)])
def test_log_messages_are_printed_once_when_asked(mivo_connect, file_of, capfd, print_messages, fail):
    connection = mivo_connect()
    connection.setBooleanOption("print_messages", print_messages)
    items = [("setString", "log", "stored the file")] + ([("setString", "fail", "refused")] if fail else [])
    response = connection.upload(file_of(b"abc"), parameters(*items))
    assert response.getDispositionSeverity() == (2 if fail else 0)
    out, _ = capfd.readouterr()
    assert out.count("stored the file") == print_messages
    assert connection.getLastErrorMessage() == ("refused" if fail else "")


@pytest.mark.parametrize("zero_indexed, code, expected", [
    (True, 2720001, "Parameter [2] is invalid"),
    (True, 2730000, "Parameter [3] is invalid"),
    (False, 2720001, "Parameter [3] is invalid"),
])
def test_parameter_indexes_of_a_zero_indexed_caller(mivo_connect, file_of, zero_indexed, code, expected):
    connection = mivo_connect()
    connection.setBooleanOption("print_messages", 0)
    if zero_indexed:
        connection.setZeroIndexedParameters()
    items = [("setString", "log", "Parameter [3] is invalid"), ("setString", "fail", "bad"),
             ("setInt32", "code", code)]
    response = connection.upload(file_of(b"abc"), parameters(*items))
    assert (response.getDispositionStatusCode(), response.getNextMessage()) == (code, expected)


def test_a_trace_names_the_upload_action(mivo_connect, file_of, capfd):
    connection = mivo_connect()
    connection.setBooleanOption("trace_actions", 1)
    assert connection.upload(file_of(b"abc"), parameters(("setInt32", "n", 1))) is not None
    assert "[zrhulmec.upload]" in capfd.readouterr().out


def test_the_response_keeps_its_connection(mivo_connect, file_of):
    connection = mivo_connect()
    response = connection.upload(file_of(b"kept"), None)
    del connection
    assert received(response)["bytes"] == 4
    response.destroy()
    assert response.isNULL() == 1


def test_not_connected(mivo_connect, file_of):
    connection = mivo_connect()
    connection.close()
    assert connection.upload(file_of(b"abc"), None) is None
    assert connection.getLastErrorMessage() == NOT_CONNECTED


@pytest.mark.parametrize("arguments, kind, text", [
    (("f",), TypeError, "MV_QORConnection_upload expected 2 arguments, got 1"),
    ((1, None), TypeError, "in method 'MV_QORConnection_upload', argument 2 of type 'char *'"),
    (("f", 5), TypeError, "in method 'MV_QORConnection_upload', argument 3 of type 'QORValueList *'"),
])
def test_argument_errors(mivo_connect, arguments, kind, text):
    connection = mivo_connect()
    with pytest.raises(kind) as raised:
        connection.upload(*arguments)
    assert text in str(raised.value)


UPLOAD_AFTER_A_PENDING_REPLY = """
import os
from _py313mivo import MV_QORConnection, MV_QORValueList
connection = MV_QORConnection("127.0.0.1", int(os.environ["PEER_PORT"]), "tester", "secret", None, None)
assert connection.invoke("peer.first", MV_QORValueList(0, None, None)) == 0, connection.getLastErrorMessage()
assert connection.receive() is not None and connection.hasPendingResponses() == 1
response = connection.upload(os.environ["UPLOAD_FILE"], None)
print(response is None, connection.getLastErrorMessage())
"""


# An earlier action's replies are dropped before the upload's request goes
# out: when that fails, the upload fails and the server hears nothing of it.
# What follows the earlier action's first reply, which has no disposition:
@pytest.mark.parametrize("rest", [
    pytest.param(response_frame(b"\xff\xff\xff"), id="a reply that does not decode"),
    pytest.param(qor_wire.header(qor_wire.TYPE_RESPONSE, qor_wire.TAG_CLIENT, 0, 4, b"XXXX") + b"....",
                 id="a frame of another protocol"),
])
def test_an_upload_whose_drop_of_earlier_replies_fails_sends_nothing(build_dir, file_of, rest):
    qor = qor_wire.load_schema(build_dir)
    first = qor.Response(log_messages=[qor.LogMessage(text="first")]).SerializeToString()
    peer = ScriptedPeer(qor, response_frame(first) + rest)
    ran = run_isolated(UPLOAD_AFTER_A_PENDING_REPLY, PEER_PORT=str(peer.port), UPLOAD_FILE=file_of(b"abc"))
    assert peer.finish() is None, ran.stderr
    assert ran.returncode == 0, ran.stderr
    # The upload fails with the reason, and its request never went out.
    assert ran.stdout.startswith("True ") and len(ran.stdout) > len("True \n"), ran.stdout
    assert peer.received_after_first == []
