"""MV_QORConnection against the test server: connecting and its failures,
password forms, locales, host lists, copy, close, stopAction, destroy and
the emptied object."""
import re
import socket
import uuid

import pytest

from _py313mivo import MV_QORConnection, MV_QORError
from action_helpers import parameters, results, run_action

NOT_CONNECTED = -1979713480   # 0x89fff838
NULL_OBJECT = -1979713525     # 0x89fff80b


def closed_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def encoded(password: str) -> str:
    """The "{KIV002}" form the test server accepts for a password."""
    import base64
    import hashlib
    digest = hashlib.sha256(b"qor-kiv002:" + password.encode()).digest()
    return "{KIV002}" + base64.b64encode(digest).decode()


def failed_connect(connect, **arguments) -> str:
    """Connects, expecting the interpreter's SystemError; the error object's text."""
    error = MV_QORError(None)
    with pytest.raises(SystemError):
        connect(error=error, **arguments)
    return error.getLastErrorMessage()


def login_line(server, marker: str) -> str:
    """The server's note of the one login whose line holds `marker`."""
    lines = [line for line in server.log().splitlines() if "login asks for" in line and marker in line]
    assert len(lines) == 1, server.log()
    return lines[0]


@pytest.fixture(scope="module")
def plain_server(qor_server):
    """A server whose users' plain passwords look like the other forms."""
    return qor_server.start_other(users=[("kiv", "{KIV002}"), ("short", "authinfo={{}}")])


@pytest.fixture(scope="module")
def locale_server(qor_server):
    return qor_server.start_other("--refuse-locale", "de_DE", "--refuse-locale", "abcdefghijklmno")


@pytest.fixture(scope="module")
def no_locale_server(qor_server):
    """Refuses every login that asks for no locale."""
    return qor_server.start_other("--refuse-locale", "")


# --- connecting ----------------------------------------------------------------


def test_connected_connection_answers_its_accessors(mivo_connect, qor_server):
    connection = mivo_connect("locale=en_US   ")
    assert connection.getTypeName() == "connection"
    assert connection.isConnected() == 1
    assert connection.hasPendingResponses() == 0
    assert connection.getHostname() == qor_server.host
    assert connection.getPort() == qor_server.port
    assert connection.getUsername() == qor_server.user
    assert connection.getSession()
    assert connection.getSOptions() == "locale=en_US"
    assert connection.getLastErrorMessage() == ""
    assert connection.isNULL() == 0
    assert connection.thisown
    assert hash(connection) == int(connection) and connection == connection


def test_closed_port_fails_naming_host_and_port(mivo_connect, qor_server):
    port = closed_port()
    text = failed_connect(mivo_connect, port=port)
    assert qor_server.host in text and str(port) in text


def test_failure_without_error_object_is_printed_as_an_error(mivo_connect, qor_server, capsys):
    port = closed_port()
    with pytest.raises(SystemError):
        mivo_connect(port=port)
    err = capsys.readouterr().err
    assert qor_server.host in err and str(port) in err


def test_error_object_is_cleared_by_the_next_constructor(mivo_connect):
    error = MV_QORError(None)
    with pytest.raises(SystemError):
        mivo_connect(port=closed_port(), error=error)
    assert error.getLastErrorMessage()
    mivo_connect(error=error)
    assert error.getLastErrorMessage() == ""


def test_wrong_password_is_refused_and_shown_nowhere(mivo_connect, qor_server, capfd):
    password = f"wrong-{uuid.uuid4()}"
    text = failed_connect(mivo_connect, password=password)
    assert qor_server.host in text and str(qor_server.port) in text
    out, err = capfd.readouterr()
    for seen in (text, out, err, qor_server.log()):
        assert password not in seen


@pytest.mark.parametrize("password, accepted", [
    (lambda server: encoded(server.password), True),      # passes unchanged, and matches
    (lambda server: encoded("not-the-password"), False),
    (lambda server: "{KIV002}" + server.password, False), # encoded in form only: passes unchanged
])
def test_encoded_passwords_pass_unchanged(mivo_connect, qor_server, password, accepted):
    if accepted:
        assert mivo_connect(password=password(qor_server)).isConnected() == 1
    else:
        failed_connect(mivo_connect, password=password(qor_server))


@pytest.mark.parametrize("user, password", [
    ("kiv", "{KIV002}"),            # the bare prefix of the encoded form
    ("short", "authinfo={{}}"),     # too short to carry an entry
])
def test_passwords_that_only_look_like_other_forms_are_plain(mivo_connect, plain_server, user, password):
    assert mivo_connect(server=plain_server, user=user, password=password).isConnected() == 1


def test_user_name_alone_is_refused(mivo_connect):
    failed_connect(mivo_connect, password=None)


# --- authinfo passwords ----------------------------------------------------------


def authinfo(*entries: str) -> str:
    return "authinfo={{" + "}{".join(entries) + "}}"


@pytest.mark.parametrize("user", [None, "", "tester"])
def test_authinfo_entries_reach_the_server_in_order(mivo_connect, qor_server, user):
    marker = f"m{uuid.uuid4().hex}"
    password = authinfo(f"{marker}=1", f"user={qor_server.user}", "b=2", f"password={qor_server.password}")
    connection = mivo_connect(user=user, password=password)
    assert connection.getUsername() == qor_server.user
    line = login_line(qor_server, marker)
    assert line.endswith(f"authinfo keys ['{marker}', 'user', 'b', 'password']")
    assert qor_server.password not in line


def test_authinfo_carries_at_most_ten_entries(mivo_connect, qor_server):
    marker = f"m{uuid.uuid4().hex}"
    fillers = [f"{marker}=0"] + [f"f{i}=x" for i in range(1, 8)]
    # An eleventh entry would contradict the password and fail the login.
    password = authinfo(*fillers, f"user={qor_server.user}", f"password={qor_server.password}",
                        "password=contradiction", "twelfth=x")
    assert mivo_connect(user=None, password=password).isConnected() == 1
    keys = re.search(r"authinfo keys \[(.*)\]", login_line(qor_server, marker)).group(1).split(", ")
    assert len(keys) == 10 and keys[-2:] == ["'user'", "'password'"]


def test_wrong_authinfo_password_is_shown_nowhere(mivo_connect, qor_server, capfd):
    secret = f"s{uuid.uuid4().hex}"
    text = failed_connect(mivo_connect, user=None,
                          password=authinfo(f"user={qor_server.user}", f"password={secret}", secret))
    out, err = capfd.readouterr()
    for seen in (text, out, err, qor_server.log()):
        assert secret not in seen


# --- options of the login: locale, nworkers, session ---------------------------


@pytest.mark.parametrize("soptions, refused_as", [
    ("locale=de_DE", "de_DE"),
    ("locale=en_US locale=de_DE", "de_DE"),             # the last one goes to the login
    ("locale=de_DE locale=en_US", None),
    ("locale=abcdefghijklmnopqrst", "abcdefghijklmno"),  # cut to its first 15 bytes
    ("locale=en_US", None),
    (None, None),
])
def test_refused_locale(mivo_connect, locale_server, soptions, refused_as):
    if refused_as is None:
        assert mivo_connect(soptions, server=locale_server).isConnected() == 1
        return
    text = failed_connect(mivo_connect, server=locale_server, soptions=soptions)
    assert "locale" in text and refused_as in text and "abcdefghijklmnop" not in text


def test_refused_locale_without_locale_option(mivo_connect, no_locale_server):
    text = failed_connect(mivo_connect, server=no_locale_server, soptions="nworkers=2")
    assert "locale" in text and str(no_locale_server.port) not in text
    assert mivo_connect("locale=en_US", server=no_locale_server).isConnected() == 1


@pytest.mark.parametrize("soptions, locale, nworkers", [
    ("locale=fr_FR nworkers={n}", "fr_FR", "{n}"),
    # A locale the kernel does not know still reaches the server, and the
    # number is read all the same.
    ("locale=xx_XX nworkers={n}", "xx_XX", "{n}"),
    ("nworkers=1 nworkers={n}", "", "{n}"),              # the last one counts
])
def test_locale_and_nworkers_reach_the_server(mivo_connect, qor_server, soptions, locale, nworkers):
    n = str(uuid.uuid4().int % 10**12 + 1000)
    mivo_connect(soptions.format(n=n))
    line = login_line(qor_server, f"nworkers {n},")
    assert f"locale '{locale}', nworkers {nworkers.format(n=n)}," in line


def test_nworkers_that_is_no_number_is_zero(mivo_connect, qor_server):
    marker = f"m{uuid.uuid4().hex[:12]}"
    mivo_connect(f"nworkers=many locale={marker}")
    assert f"locale '{marker}', nworkers 0," in login_line(qor_server, marker)


def test_session_option_asks_for_that_session(mivo_connect):
    session = f"sess-{uuid.uuid4()}"
    assert mivo_connect(f"session={session}").getSession() == session


# --- host lists --------------------------------------------------------------------

REFUSING_HOST = "127.0.0.2"  # loopback, but no server listens there


@pytest.mark.parametrize("hosts, connects", [
    ("  127.0.0.1   127.0.0.1  ", True),
    (f"{REFUSING_HOST} 127.0.0.1", True),                  # the second name is tried
    (f"{REFUSING_HOST} " * 49 + "127.0.0.1", True),        # the fiftieth name counts
    (f"{REFUSING_HOST} " * 50 + "127.0.0.1", False),       # names beyond fifty are ignored
    ("127.0.0.1 " * 200, True),
])
def test_host_lists(mivo_connect, hosts, connects):
    if connects:
        connection = mivo_connect(host=hosts)
        assert connection.getHostname() == hosts  # kept as given
    else:
        text = failed_connect(mivo_connect, host=hosts)
        assert REFUSING_HOST in text


# --- copy, close, stopAction ---------------------------------------------------------


def test_copy_connects_anew_without_the_session(mivo_connect, qor_server):
    session = f"sess-{uuid.uuid4()}"
    source = mivo_connect(f"session={session}   locale=en_US")
    copy = source.copy()
    assert isinstance(copy, MV_QORConnection) and copy.thisown
    assert copy.isConnected() == 1 and copy != source
    assert copy.getSOptions() == "locale=en_US"
    assert copy.getSession() != session and source.getSession() == session
    assert (copy.getHostname(), copy.getPort(), copy.getUsername()) == (
        source.getHostname(), source.getPort(), source.getUsername())


@pytest.mark.parametrize("soptions, rebuilt", [
    ("flag locale=de_DE session={session}", "flag locale=de_DE"),
    ("session={session} a b locale=de_DE", "a b locale=de_DE"),
    ("x = 1 flag locale=de_DE nworkers=", "x=1 flag locale=de_DE nworkers="),
])
def test_a_copy_parses_back_to_the_pairs_of_its_source(mivo_connect, soptions, rebuilt):
    source = mivo_connect(soptions.format(session=f"sess-{uuid.uuid4()}"))
    copy = source.copy()
    assert copy.getSOptions() == rebuilt
    # A key without value goes as the bare word: the locale after it stays a
    # pair of its own, and the copy logs in with it.
    [response] = run_action(copy, "test.session", parameters())
    assert [value.getString() for value in results(response) if value.getKey() == "locale"] == ["de_DE"]


def test_copy_of_an_authinfo_connection(mivo_connect, qor_server):
    source = mivo_connect(user=None, password=authinfo(f"user={qor_server.user}",
                                                       f"password={qor_server.password}"))
    assert source.copy().getUsername() == qor_server.user


def test_copy_fails_once_the_server_is_gone(mivo_connect, qor_server, capsys):
    server = qor_server.start_other()
    source = mivo_connect(server=server)
    server.stop()
    assert source.copy() is None
    assert source.getLastErrorMessage() == ""
    assert str(server.port) in capsys.readouterr().err


def test_close_twice_then_stop_action(mivo_connect, qor_server):
    connection = mivo_connect()
    assert connection.stopAction() == 0
    assert connection.close() == 0
    assert connection.isConnected() == 0
    assert connection.close() == 0
    assert connection.stopAction() == NOT_CONNECTED
    text = connection.getLastErrorMessage()
    assert text
    assert connection.close() == 0 and connection.getLastErrorMessage() == text  # untouched
    assert connection.getHostname() == qor_server.host and connection.getPort() == qor_server.port


# --- destroy and the emptied object ----------------------------------------------------


EMPTIED_ANSWERS = [
    ("getTypeName", (), "none"),
    ("getSOptions", (), ""),
    ("isNULL", (), 1),
    ("isConnected", (), 0),
    ("hasPendingResponses", (), 0),
    ("setZeroIndexedParameters", (), None),
    ("copy", (), None),
    ("getHostname", (), None),
    ("getUsername", (), None),
    ("getPort", (), -1),
    ("getSession", (), None),
    ("close", (), NULL_OBJECT),
    ("stopAction", (), NULL_OBJECT),
    ("getOptionType", ("print_messages",), "none"),
    ("setBooleanOption", ("print_messages", 1), 0),
    ("getBooleanOption", ("print_messages",), 0),
    ("setInt32Option", ("x", 1), 0),
    ("getInt32Option", ("x",), -666),
    ("setInt64Option", ("x", 1), 0),
    ("setInt64OptionFromString", ("x", "1"), 0),
    ("getInt64Option", ("x",), -666),
    ("setStringOption", ("x", "v"), 0),
    ("getStringOption", ("x",), None),
    ("setDoubleOption", ("x", 1.0), 0),
    ("getDoubleOption", ("x",), -666.0),
    ("enableDataMessages", (), NULL_OBJECT),
    ("disableDataMessages", (), NULL_OBJECT),
    ("getLastErrorMessage", (), "Object has already been destroyed"),
    ("wraptext", ("fits", 10, "", ""), ["", "fits"]),
    ("destroy", (), None),
]


def test_emptied_connection_answers_every_method(mivo_connect):
    connection = mivo_connect()
    assert connection.destroy() is None
    assert not connection.thisown
    for name, arguments, expected in EMPTIED_ANSWERS:
        assert getattr(connection, name)(*arguments) == expected, name
    # Cutting the text needs the string service the connection no longer has.
    with pytest.raises(ValueError, match="An error occurred while creating lists"):
        connection.wraptext("a b c d", 3, "", "")


def test_destroy_that_cannot_attach_keeps_the_connection(mivo_connect, monkeypatch):
    connection = mivo_connect()
    monkeypatch.setenv("ZRDEV_FAIL_ATTACH", "1")
    with pytest.raises(RuntimeError, match="Morphing of ZR thread failed"):
        connection.destroy()
    with pytest.raises(RuntimeError, match="Morphing of ZR thread failed"):
        connection.getOptionType("no_such_option")  # reporting needs the thread
    assert connection.isConnected() == 1            # reading fields does not
    with pytest.raises(RuntimeError, match="Morphing of ZR thread failed"):
        connection.close()
    monkeypatch.delenv("ZRDEV_FAIL_ATTACH")
    connection.destroy()
    assert connection.isNULL() == 1


def test_constructor_that_cannot_attach_raises(mivo_connect, monkeypatch):
    mivo_connect()  # the kernel is booted
    monkeypatch.setenv("ZRDEV_FAIL_ATTACH", "1")
    with pytest.raises(RuntimeError, match="Morphing of ZR thread failed"):
        mivo_connect()


# --- constructor arguments ----------------------------------------------------------------


@pytest.mark.parametrize("replace, exception, text", [
    ({0: b"127.0.0.1"}, TypeError, "argument 1 of type 'char *'"),
    ({1: 2**31}, OverflowError, "argument 2 of type 'int32_t'"),
    ({1: "1"}, TypeError, "argument 2 of type 'int32_t'"),
    ({2: b"tester"}, TypeError, "argument 3 of type 'char *'"),
    ({3: b"pw"}, TypeError, "argument 4 of type 'char *'"),
    ({3: "\udcff"}, TypeError, "argument 4 of type 'char *'"),
    ({4: 1}, TypeError, "argument 5 of type 'char *'"),
    ({5: "error"}, TypeError, "argument 6 of type 'QORError *'"),
])
def test_constructor_argument_errors(qor_server, replace, exception, text):
    arguments = [qor_server.host, qor_server.port, qor_server.user, qor_server.password, None, None]
    for position, value in replace.items():
        arguments[position] = value
    with pytest.raises(exception) as raised:
        MV_QORConnection(*arguments)
    assert str(raised.value) == f"in method 'new_MV_QORConnection', {text}"


def test_second_initialisation_chains_a_further_connection(mivo_connect, qor_server):
    connection = mivo_connect()
    session = connection.getSession()
    connection.__init__(qor_server.host, qor_server.port, qor_server.user, qor_server.password, None, None)
    further = connection.next()
    assert isinstance(further, MV_QORConnection) and further.thisown
    assert further.isConnected() == 1 and further.getSession() != session
    assert connection.getSession() == session


def test_constructor_argument_count_and_keywords(mivo_connect, qor_server):
    with pytest.raises(TypeError) as raised:
        MV_QORConnection(qor_server.host, qor_server.port, qor_server.user, qor_server.password, None)
    assert str(raised.value) == "new_MV_QORConnection expected 6 arguments, got 5"
    connection = MV_QORConnection(qor_server.host, qor_server.port, qor_server.user, qor_server.password,
                                  None, None, unused=1)
    assert connection.isConnected() == 1
    with pytest.raises(TypeError, match="argument 6 of type 'QORError \\*'"):
        mivo_connect(error=connection)


def test_port_true_is_port_one(mivo_connect):
    assert failed_connect(mivo_connect, port=True) == failed_connect(mivo_connect, port=1)
