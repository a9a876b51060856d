"""The Qor test server through the raw framing: login, actions, bad frames, stopping."""

import pathlib
import socket
import struct
import subprocess
import time

import pytest

from qor_wire import (
    LOCALE_REFUSED_CODE,
    MAX_PAYLOAD,
    TAG_CLIENT,
    TAG_IDENT,
    TYPE_IDENT,
    TYPE_REQUEST,
    TYPE_RESPONSE,
    WireClient,
    encode_password,
    header,
    load_schema,
    results_by_key,
    value,
)


@pytest.fixture(scope="module")
def qor(build_dir):
    return load_schema(build_dir)


@pytest.fixture
def connect(qor, qor_server):
    opened = []

    def open_client(server=qor_server):
        client = WireClient(qor, server.host, server.port)
        opened.append(client)
        return client

    yield open_client
    for client in opened:
        client.close()


@pytest.fixture
def client(connect, qor_server, qor):
    """A connection to the session's server, logged in as its user."""
    connected = connect()
    answer = connected.login(qor_server.user, qor_server.password)
    assert answer.disposition.severity == qor.Disposition.NORMAL, answer
    return connected


def assert_refused(qor, client, answer, reason):
    assert answer.disposition.severity == qor.Disposition.ERROR
    assert answer.disposition.reason == reason
    assert not answer.username and not answer.uuid
    assert client.closed_by_server()


# ---------------------------------------------------------------------------
# Login
# ---------------------------------------------------------------------------

WRONG = "not-the-password"


@pytest.mark.parametrize("offer, accepted", [
    pytest.param(lambda u, p: dict(user=u, password=p), True, id="plain"),
    pytest.param(lambda u, p: dict(user=u, password=encode_password(p)), True, id="encoded"),
    pytest.param(lambda u, p: dict(user=u, password=WRONG), False, id="wrong-plain"),
    pytest.param(lambda u, p: dict(user=u, password=encode_password(WRONG)), False, id="wrong-encoded"),
    # The encoded text itself must not pass as a plain password, nor the other way round.
    pytest.param(lambda u, p: dict(user=u, password=encode_password(p)[8:]), False, id="digest-without-prefix"),
    pytest.param(lambda u, p: dict(user=u, password=""), False, id="empty-password"),
    pytest.param(lambda u, p: dict(user=u), False, id="no-password"),
    pytest.param(lambda u, p: dict(user="somebody", password=p), False, id="unknown-user"),
    pytest.param(lambda u, p: dict(user=u.upper(), password=p), False, id="user-case"),
    pytest.param(lambda u, p: dict(), False, id="anonymous"),
    pytest.param(lambda u, p: dict(authinfo=[f"user={u}", f"password={p}"]), True, id="authinfo"),
    pytest.param(lambda u, p: dict(authinfo=["host=example", f"password={encode_password(p)}", f"user={u}"]),
                 True, id="authinfo-encoded-other-keys"),
    pytest.param(lambda u, p: dict(user=u, authinfo=[f"password={p}"]), True, id="authinfo-user-from-login"),
    pytest.param(lambda u, p: dict(authinfo=[f"user={u}", f"password={WRONG}"]), False, id="authinfo-wrong"),
    pytest.param(lambda u, p: dict(authinfo=[f"user={u}"]), False, id="authinfo-no-password"),
    pytest.param(lambda u, p: dict(user="somebody", authinfo=[f"user={u}", f"password={p}"]), False,
                 id="authinfo-user-conflicts"),
    pytest.param(lambda u, p: dict(authinfo=[f"user={u}", f"password={WRONG}", f"password={p}"]), False,
                 id="authinfo-password-twice"),
    # Only user and password, and authinfo, are offered; 3 is IdentTokenKerb.
    pytest.param(lambda u, p: dict(user=u, password=p, kind=3), False, id="kerberos"),
    # The password field does not count in an authinfo login.
    pytest.param(lambda u, p: dict(user=u, password=p, authinfo=["host=example"]), False,
                 id="authinfo-without-password-entry"),
])
def test_login(qor, qor_server, connect, offer, accepted):
    client = connect()
    answer = client.login(**offer(qor_server.user, qor_server.password))
    if not accepted:
        assert_refused(qor, client, answer, qor.Disposition.AUTHENTICATION)
        return
    assert answer.disposition.severity == qor.Disposition.NORMAL
    assert answer.disposition.reason == qor.Disposition.OK
    assert answer.username == qor_server.user
    assert answer.uuid and answer.connectionid > 0 and not answer.isanonymous
    assert results_by_key(client.call("test.session"))["user"] == qor_server.user


def test_session_id_echoed_or_made(qor, qor_server, connect):
    asked = connect()
    answer = asked.login(qor_server.user, qor_server.password, session="my-session-17",
                         locale="de_DE", nworkers=3)
    assert answer.uuid == "my-session-17"
    assert results_by_key(asked.call("test.session")) == {
        "session": "my-session-17", "user": qor_server.user, "locale": "de_DE",
        "nworkers": 3, "connection": answer.connectionid,
    }

    made = [connect().login(qor_server.user, qor_server.password) for _ in range(2)]
    assert made[0].uuid and made[1].uuid and made[0].uuid != made[1].uuid
    assert made[0].connectionid != made[1].connectionid


def test_login_text_that_is_not_utf8_is_refused(qor, qor_server, connect):
    client = connect()
    ident = qor.IdentExchange(type=qor.IdentUserPass, password=qor_server.password).SerializeToString()
    client.send_frame(TYPE_IDENT, TAG_IDENT, ident + b"\x1a\x02\xff\xfe")  # userid, two bad bytes
    frame = client.recv_frame()
    answer = qor.IdentExchange.FromString(frame.payload)
    assert_refused(qor, client, answer, qor.Disposition.AUTHENTICATION)


def test_login_must_come_first(qor, qor_server, connect):
    client = connect()
    client.invoke("test.echo")
    assert client.closed_by_server()


@pytest.fixture(scope="module")
def picky_server(qor_server):
    """A server that refuses some locales (and logins without one) and lets anonymous users in."""
    server = qor_server.start_other(
        "--refuse-locale", "fr_FR", "--refuse-locale", "", "--allow-anonymous",
        users=[(qor_server.user, qor_server.password), ("odd", "{KIV002}")])
    yield server
    server.stop()


@pytest.mark.parametrize("locale, accepted", [("fr_FR", False), ("", False), ("fr_fr", True), ("en_US", True)])
def test_refused_locale(qor, qor_server, picky_server, connect, locale, accepted):
    client = connect(picky_server)
    answer = client.login(qor_server.user, qor_server.password, locale=locale)
    if accepted:
        assert answer.disposition.severity == qor.Disposition.NORMAL
        return
    assert_refused(qor, client, answer, qor.Disposition.EXCEPTION)
    assert answer.disposition.status_code == LOCALE_REFUSED_CODE


def test_wrong_password_wins_over_refused_locale(qor, qor_server, picky_server, connect):
    client = connect(picky_server)
    answer = client.login(qor_server.user, WRONG, locale="fr_FR")
    assert_refused(qor, client, answer, qor.Disposition.AUTHENTICATION)
    assert answer.disposition.status_code == 0


def test_anonymous_when_allowed(qor, picky_server, connect):
    client = connect(picky_server)
    answer = client.login(locale="en_US")
    assert answer.disposition.severity == qor.Disposition.NORMAL and answer.isanonymous
    assert results_by_key(client.call("test.session"))["user"] == ""


def test_encoded_prefix_alone_is_a_plain_password(qor, picky_server, connect):
    client = connect(picky_server)
    answer = client.login("odd", "{KIV002}", locale="en_US")
    assert answer.disposition.severity == qor.Disposition.NORMAL


def test_log_holds_no_credentials(qor, qor_server, connect):
    with qor_server.start_other() as server:
        secrets = [server.password, encode_password(server.password), WRONG, encode_password(WRONG)]
        for offer in (dict(password=server.password), dict(password=WRONG),
                      dict(password=encode_password(server.password)),
                      dict(authinfo=[f"user={server.user}", f"password={WRONG}"])):
            client = connect(server)
            client.login(server.user, **offer)
            client.close()
    log = server.log()
    assert "logged in" in log and "refused" in log
    for secret in secrets:
        assert secret not in log


def test_users_need_passwords(qor_server):
    with pytest.raises(RuntimeError, match="NAME:PASSWORD"):
        qor_server.start_other(users=[("nopassword", "")])


# ---------------------------------------------------------------------------
# Actions
# ---------------------------------------------------------------------------


def is_ok(qor, response):
    return (response.disposition.severity, response.disposition.reason) == (
        qor.Disposition.NORMAL, qor.Disposition.OK)


def test_echo_returns_every_parameter(qor, client):
    parameters = [
        value(qor, "i32", "INT32", -(2**31)),
        value(qor, "i64", "INT64", 2**63 - 1),
        value(qor, "d", "DOUBLE", -0.5),
        value(qor, "s", "STRING", "grüße\n"),
        value(qor, "b", "BOOLEAN", 1),
        value(qor, "blob", "BLOB", bytes(range(256))),
        value(qor, "when", "DATETIME", -(2**63)),
        value(qor, "nil", "NIL"),
        value(qor, "nested", "VALUE_LIST", children=[
            value(qor, None, "INT32", 1),
            value(qor, "inner", "VALUE_LIST", children=[value(qor, "x", "STRING", "")]),
        ]),
        value(qor, "i32", "INT32", 7),  # a key given twice comes back twice
    ]
    response = client.call("test.echo", parameters)
    assert is_ok(qor, response)
    assert list(response.results) == parameters
    assert is_ok(qor, client.call("test.echo"))  # no parameters: no results


def test_echo_passes_text_that_is_not_utf8(qor, client):
    # A client that took a string from Python with surrogateescape may send any bytes.
    item = qor.Value(type=qor.Value.STRING, key="k", string_value="x").SerializeToString()
    item = item.replace(b"*\x01x", b"*\x02\xff\xfe")
    request = qor.Request(action_name="test.echo").SerializeToString() + b"\x12" + bytes([len(item)]) + item
    client.send_frame(TYPE_REQUEST, TAG_CLIENT, request)
    assert client.responses()[-1].results[0].string_value == b"\xff\xfe"


@pytest.mark.parametrize("split", [False, True])
def test_log_messages(qor, client, split):
    asked = [("info", "first"), ("warn", "Parameter [3] is odd"), ("fatal", "last"), ("all", "")]
    parameters = [value(qor, level, "STRING", text) for level, text in asked]
    parameters += [value(qor, "split", "BOOLEAN", split), value(qor, "code", "INT32", 2720001)]
    client.invoke("test.log", parameters)
    responses = client.responses()

    levels = ("all", "trace", "debug", "info", "warn", "error", "fatal")
    got = [(levels[m.level], m.text) for r in responses for m in r.log_messages]
    assert got == asked
    assert len(responses) == (len(asked) + 1 if split else 1)
    assert all(not r.HasField("disposition") for r in responses[:-1])
    final = responses[-1].disposition
    assert (final.severity, final.reason, final.status_code) == (qor.Disposition.NORMAL, qor.Disposition.OK, 2720001)


@pytest.mark.parametrize("parameters, expected", [
    ([], ("ERROR", "EXCEPTION", "Action failed", 0)),
    ([("status", "STRING", "Table not found"), ("code", "INT64", 0x89FFF801)],
     ("ERROR", "EXCEPTION", "Table not found", 0x89FFF801 - 2**32)),
    ([("reason", "STRING", "expired-token"), ("code", "INT32", -5)], ("ERROR", "EXPIRED_TOKEN", "Action failed", -5)),
    ([("severity", "STRING", "warning"), ("reason", "INT32", 14)], ("WARNING", "USER_DEFINED", "Action failed", 0)),
])
def test_fail(qor, client, parameters, expected):
    response = client.call("test.fail", [value(qor, k, t, v) for k, t, v in parameters])
    d = response.disposition
    assert (qor.Disposition.Severity.Name(d.severity), qor.Disposition.Reason.Name(d.reason),
            d.formatted_status, d.status_code) == expected


@pytest.mark.parametrize("action, parameters, status", [
    ("no.such_action", [], "Unknown action 'no.such_action'"),
    ("test.sleep", [("ms", "STRING", "10")], "Parameter 'ms' must be an integer"),
    ("test.sleep", [("ms", "INT32", -1)], "Parameter 'ms' must lie between 0 and 600000"),
    ("test.fail", [("reason", "STRING", "bored")], "Parameter 'reason' names no reason"),
    ("test.fail", [("code", "INT64", 2**32)], "Parameter 'code' must lie between"),
    ("test.log", [("info", "INT32", 1)], "Parameter 'info' must be a string"),
    ("test.performance", [("rows_red", "INT64", 1)], "Parameter 'rows_red' names no performance figure"),
])
def test_bad_requests_end_with_an_error(qor, client, action, parameters, status):
    response = client.call(action, [value(qor, k, t, v) for k, t, v in parameters])
    assert response.disposition.severity == qor.Disposition.ERROR
    assert response.disposition.formatted_status.startswith(status)
    assert is_ok(qor, client.call("test.echo"))  # the connection goes on serving


def test_sleep_ends_by_itself(qor, client):
    response = client.call("test.sleep", [value(qor, "ms", "INT32", 20)])
    assert is_ok(qor, response)
    results = results_by_key(response)
    assert results["stopped"] == 0 and results["elapsed_ms"] >= 20


def test_sleep_stopped_by_control_frame(qor, client):
    client.invoke("test.sleep", [value(qor, "ms", "INT32", 600000)])
    client.stop()
    response = client.responses()[-1]
    assert (response.disposition.severity, response.disposition.reason) == (
        qor.Disposition.WARNING, qor.Disposition.ABORT)
    assert results_by_key(response)["stopped"] == 1
    # The stop belonged to that action alone.
    assert results_by_key(client.call("test.sleep", [value(qor, "ms", "INT32", 0)]))["stopped"] == 0


def test_stop_without_action_is_ignored(qor, client):
    client.stop()
    assert is_ok(qor, client.call("test.echo"))


def test_drop_closes_mid_action(qor, client, connect, qor_server):
    client.invoke("test.drop", [value(qor, "messages", "INT32", 2)])
    responses = client.responses()
    assert [len(r.log_messages) for r in responses] == [1, 1]
    assert not any(r.HasField("disposition") for r in responses)
    assert client.closed_by_server()
    other = connect()
    other.login(qor_server.user, qor_server.password)
    assert is_ok(qor, other.call("test.echo"))


def test_drop_on_stop_closes_at_the_stop(qor, client):
    client.invoke("test.drop", [value(qor, "messages", "INT32", 1), value(qor, "on_stop", "BOOLEAN", 1)])
    kind, response = client.next_message()
    assert kind == "response" and len(response.log_messages) == 1
    # Still open: a hang-up that did not wait would be here long before this
    # time-out, and a server that waits never fails it.
    client.sock.settimeout(0.3)
    with pytest.raises(TimeoutError):
        client.sock.recv(1, socket.MSG_PEEK)
    client.sock.settimeout(10)
    client.stop()
    assert client.closed_by_server()


def test_data_requests_and_answers(qor, client):
    asked = [value(qor, "status", "INT32", 0), value(qor, "what", "STRING", "rows")]
    client.invoke("test.data", [value(qor, "requests", "INT32", 2),
                                value(qor, "parameters", "VALUE_LIST", children=asked)])
    answers = []
    for number in range(2):
        kind, request = client.next_message()
        assert kind == "data"
        assert request.action_name == "test.data" and list(request.parameters) == asked
        answer = qor.Response(results=[value(qor, "nrecs", "INT64", number),
                                       value(qor, "datablob", "BLOB", b"x" * number)])
        if number == 1:
            answer.disposition.severity = qor.Disposition.NORMAL
        client.send_data_answer(answer)
        answers.append(answer)

    response = client.responses()[-1]
    assert is_ok(qor, response)
    got = list(response.results)
    assert [r.key for r in got] == ["answer", "end", "answer", "end"]
    assert [list(got[i].value_list_values) for i in (0, 2)] == [list(a.results) for a in answers]
    assert [got[i].int64_value for i in (1, 3)] == [0, 1]


def test_data_answer_timeout(qor, client):
    client.invoke("test.data", [value(qor, "timeout_ms", "INT32", 50)])
    assert client.next_message()[0] == "data"
    response = client.responses()[-1]
    assert (response.disposition.severity, response.disposition.reason) == (
        qor.Disposition.ERROR, qor.Disposition.NETWORK)


def test_performance_and_update_flags(qor, client):
    response = client.call("test.performance", [
        value(qor, "elapsed_time", "DOUBLE", 1.25),
        value(qor, "cpu_user_time", "INT32", 2),
        value(qor, "rows_written", "INT64", 2**40),
        value(qor, "updateflags", "INT32", 0b101),
    ])
    assert is_ok(qor, response)
    assert response.performance == qor.Performance(elapsed_time=1.25, cpu_user_time=2.0, rows_written=2**40)
    assert response.updateflags == 0b101


# ---------------------------------------------------------------------------
# Bad frames
# ---------------------------------------------------------------------------


def truncated(client):
    client.send_raw(header(TYPE_REQUEST, TAG_CLIENT, 0, 100) + b"x" * 10)
    client.sock.shutdown(socket.SHUT_WR)


BAD_FRAMES = {
    "bad-magic": lambda c: c.send_raw(header(TYPE_REQUEST, TAG_CLIENT, 0, 0, magic=b"QORG")),
    "over-long": lambda c: c.send_raw(header(TYPE_REQUEST, TAG_CLIENT, 0, MAX_PAYLOAD + 1)),
    "truncated": truncated,
    "truncated-header": lambda c: (c.send_raw(b"QORF\x02\x00"), c.sock.shutdown(socket.SHUT_WR)),
    "undecodable-request": lambda c: c.send_frame(TYPE_REQUEST, TAG_CLIENT, b"\x0a\xff\xff"),
    "undecodable-data-answer": lambda c: c.send_frame(TYPE_RESPONSE, 4, b"\x12\x05ab"),
    "second-login": lambda c: c.send_frame(TYPE_IDENT, TAG_IDENT, b""),
    "unknown-kind": lambda c: c.send_frame(TYPE_RESPONSE, TAG_CLIENT, b""),
}


@pytest.mark.parametrize("send_bad", BAD_FRAMES.values(), ids=BAD_FRAMES.keys())
def test_bad_frame_closes_only_its_connection(qor, qor_server, connect, client, send_bad):
    victim = connect()
    victim.login(qor_server.user, qor_server.password)
    send_bad(victim)
    assert victim.closed_by_server()
    assert is_ok(qor, client.call("test.echo"))
    newcomer = connect()
    assert newcomer.login(qor_server.user, qor_server.password).disposition.severity == qor.Disposition.NORMAL


@pytest.mark.parametrize("first", [
    pytest.param(b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", id="not-a-frame"),
    pytest.param(header(TYPE_IDENT, TAG_IDENT, 0, 3) + b"\x0a\xff\xff", id="undecodable-login"),
])
def test_bad_login_frame_closes(qor_server, connect, first):
    victim = connect()
    victim.send_raw(first)
    assert victim.closed_by_server()


def filled_to_the_limit(message):
    """The message with a blob in its first result or parameter grown to make it MAX_PAYLOAD bytes."""
    items = message.parameters if hasattr(message, "parameters") else message.results
    for _ in range(3):  # the length prefixes grow with the blob: settle them
        items[0].blob_value = b"\0" * (len(items[0].blob_value) + MAX_PAYLOAD - message.ByteSize())
    assert message.ByteSize() == MAX_PAYLOAD
    return message


def test_frames_at_the_limit(qor, client):
    request = filled_to_the_limit(qor.Request(action_name="test.echo", parameters=[value(qor, "b", "BLOB", b"")]))
    client.send_frame(TYPE_REQUEST, TAG_CLIENT, request.SerializeToString())
    echoed = client.responses()[-1]
    assert is_ok(qor, echoed) and echoed.results[0].blob_value == request.parameters[0].blob_value

    # A data answer at the limit is read, but the report of it would be over
    # the limit: the action ends with an error instead of an over-long frame.
    client.invoke("test.data")
    assert client.next_message()[0] == "data"
    client.send_data_answer(filled_to_the_limit(qor.Response(results=[value(qor, "b", "BLOB", b"")])))
    response = client.responses()[-1]
    assert response.disposition.severity == qor.Disposition.ERROR
    assert "larger than a frame" in response.disposition.formatted_status


# ---------------------------------------------------------------------------
# Stopping
# ---------------------------------------------------------------------------


def test_server_stops_when_stdin_closes(qor, qor_server, connect):
    server = qor_server.start_other()
    busy = connect(server)
    busy.login(server.user, server.password)
    busy.invoke("test.sleep", [value(qor, "ms", "INT32", 600000)])
    assert server.stop(timeout=10) == 0
    assert busy.closed_by_server()
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection((server.host, server.port), timeout=5)


def test_server_stops_after_idle_time(qor_server):
    server = qor_server.start_other("--idle", "0.2")
    assert server.process.wait(timeout=10) == 0
    assert "idle time-out" in server.log()


def counted_in_time(qor_server, connect, idle):
    """A server with this idle time and a client logged in to it that the
    server counted before the time ran out.  The idle time runs from the
    server's start until it takes the connection, which a busy machine can
    make longer than a short idle time: such a server refuses the client, or
    has already logged its time-out when the login is answered, and another
    one is started.  Once the login is answered the connection is counted,
    and no time-out can begin while it is open."""
    deadline = time.monotonic() + 30
    while True:
        server = qor_server.start_other("--idle", idle)
        try:
            client = connect(server)
            answer = client.login(server.user, server.password)
        except OSError:
            answer = None
        if answer is not None and "idle time-out" not in server.log():
            return server, client
        server.stop()
        assert time.monotonic() < deadline, "no server took the connection before its idle time ran out"


def test_an_open_connection_keeps_the_server_however_quiet(qor, qor_server, connect):
    server, quiet = counted_in_time(qor_server, connect, "0.3")
    # Several idle times pass with nothing on the connection but its being open.
    with pytest.raises(subprocess.TimeoutExpired):
        server.process.wait(timeout=1.5)
    assert results_by_key(quiet.call("test.echo", [value(qor, "n", "INT32", 7)]))["n"] == 7
    quiet.close()
    assert server.process.wait(timeout=10) == 0
    assert "idle time-out" in server.log()


def test_passwords_stay_out_of_the_process_list(qor_server):
    command_line = pathlib.Path(f"/proc/{qor_server.process.pid}/cmdline").read_bytes()
    assert qor_server.password.encode() not in command_line
