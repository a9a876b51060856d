"""MV_QORResponse: log messages and their printing, dispositions, performance
counters, update flags and results of responses from the test server, the
response that MV_QORResponse() makes, and emptied responses."""
import pytest

from _py313mivo import MV_QORResponse, MV_QORValue
from action_helpers import DESTROYED_TEXT, parameters, results, run_action, signed

LEVELS = ["all", "trace", "debug", "info", "warn", "error", "fatal"]


def one_response(connection, action, *items):
    [response] = run_action(connection, action, parameters(*items))
    return response


# --- log messages ----------------------------------------------------------------------------


def test_log_messages_with_their_levels(mivo_connect):
    connection = mivo_connect()
    connection.setBooleanOption("print_messages", 0)
    response = one_response(connection, "test.log", *[("setString", level, f"{level} text") for level in LEVELS])
    assert response.getNMessages() == len(LEVELS)
    seen = []
    while (level := response.getMessageLevel()) is not None:
        assert response.getMessageLevel() == level   # reading the level does not move on
        seen.append((level, response.getNextMessage()))
    assert seen == [(level, f"{level} text") for level in LEVELS]
    assert (response.getNextMessage(), response.getMessageLevel()) == (None, None)


@pytest.mark.parametrize("print_messages", [1, 0])
def test_log_messages_are_printed_when_decoded(mivo_connect, capsys, print_messages):
    connection = mivo_connect()
    assert connection.setBooleanOption("print_messages", print_messages) == 0
    capsys.readouterr()
    items = [("setString", "info", "first line"), ("setString", "error", "second line"), ("setBoolean", "split", 1)]
    responses = run_action(connection, "test.fail", parameters(*items))
    out, err = capsys.readouterr()
    assert out.splitlines() == (["first line", "second line"] if print_messages else [])
    assert err == ""
    # Printing does not use up the messages.
    assert [r.getNextMessage() for r in responses] == ["first line", "second line", None]


def test_printing_goes_through_the_c_level_streams_as_well(mivo_connect, capfd):
    connection = mivo_connect()
    capfd.readouterr()
    one_response(connection, "test.log", ("setString", "warn", "seen by capfd"))
    assert capfd.readouterr().out == "seen by capfd\n"


@pytest.mark.parametrize("zero_indexed, code, expected", [
    (True, 2720001, "Parameter [2] and [9] are wrong; [x] stays"),
    (False, 2720001, "Parameter [3] and [10] are wrong; [x] stays"),
    (True, 2730000, "Parameter [3] and [10] are wrong; [x] stays"),
])
def test_parameter_indexes_of_a_zero_indexed_caller(mivo_connect, zero_indexed, code, expected):
    connection = mivo_connect()
    connection.setBooleanOption("print_messages", 0)
    if zero_indexed:
        connection.setZeroIndexedParameters()
    response = one_response(connection, "test.fail", ("setString", "error", "Parameter [3] and [10] are wrong; [x] stays"),
                            ("setInt32", "code", code))
    assert response.getNextMessage() == expected


# --- dispositions ------------------------------------------------------------------------------


@pytest.mark.parametrize("action, items, expected", [
    ("test.fail", [], (2, "exception", "Action failed", None, 0)),
    ("test.fail", [("setString", "severity", "warning"), ("setString", "reason", "expired-token"),
                   ("setString", "status", "grüße"), ("setInt64", "code", 0x89fff801),
                   ("setString", "debug", "at line 3")],
     (1, "expired-token", "grüße", "at line 3", signed(0x89fff801))),
    ("test.fail", [("setInt32", "reason", 13), ("setInt32", "code", -1)], (2, "expired-ticket", "Action failed", None, -1)),
    ("test.fail", [("setInt32", "reason", 14)], (2, "unknown", "Action failed", None, 0)),
    ("test.log", [], (0, None, None, None, 0)),
])
def test_disposition_getters(mivo_connect, action, items, expected):
    response = one_response(mivo_connect(), action, *items)
    assert response.hasDisposition() == 1
    assert (response.getDispositionSeverity(), response.getDispositionReason(), response.getDispositionStatus(),
            response.getDispositionDebug(), response.getDispositionStatusCode()) == expected


def test_responses_before_the_last_carry_no_disposition(mivo_connect):
    first, last = run_action(mivo_connect(), "test.fail", parameters(("setString", "info", "m"), ("setBoolean", "split", 1)))
    assert (first.hasDisposition(), first.getDispositionReason(), first.getDispositionStatus()) == (0, None, None)
    assert (first.getDispositionSeverity(), first.getDispositionStatusCode()) == (0, 0)
    assert last.hasDisposition() == 1


# --- performance counters and update flags ------------------------------------------------------------

# (key the server reads, value sent, getter, value read)
PERFORMANCE = [
    ("elapsed_time", 1.25, "getElapsedTime", 1.25),
    ("data_movement_time", 7, "getDataMovementTime", 7.0),
    ("data_movement_bytes", 2**31, "getDataMovementBytes", 2**31),
    ("rows_read", -2**31 - 1, "getRowsRead", -2**31 - 1),
    ("rows_written", 2**31 - 1, "getRowsWritten", 2**31 - 1),
    ("cpu_user_time", 0.5, "getCPUUserTime", 0.5),
    ("cpu_system_time", -0.25, "getCPUSystemTime", -0.25),
    ("system_total_memory", 2**63 - 1, "getSystemTotalMemory", 2**63 - 1),
    ("system_nodes", 3, "getSystemNodes", 3),
    ("system_cores", 64, "getSystemCores", 64),
    ("memory", -2**63, "getMemory", -2**63),
    ("memory_os", 10**12, "getMemoryOS", 10**12),
    ("memory_system", 5, "getMemorySystem", 5),
    ("memory_quota", 2**40, "getMemoryQuota", 2**40),
]


def performance_items(rows):
    return [("setDouble" if isinstance(sent, float) else "setInt64", key, sent) for key, sent, _, _ in rows]


def test_performance_counters(mivo_connect):
    response = one_response(mivo_connect(), "test.performance", *performance_items(PERFORMANCE))
    got = {getter: getattr(response, getter)() for _, _, getter, _ in PERFORMANCE}
    assert got == {getter: read for _, _, getter, read in PERFORMANCE}
    assert all(type(value) is type(read) for value, (_, _, _, read) in zip(got.values(), PERFORMANCE))


def test_performance_counters_without_a_performance_record(mivo_connect):
    response = one_response(mivo_connect(), "test.echo")
    assert {getattr(response, getter)() for _, _, getter, _ in PERFORMANCE} == {0}
    assert response.getElapsedTime() == 0.0 and isinstance(response.getElapsedTime(), float)


@pytest.mark.parametrize("flags, names", [
    (0, []),
    (0b101, ["update-qorlibs", "update-actionsets"]),
    (0x1FF, ["update-qorlibs", "update-tables", "update-actionsets", "update-datasources",
             "update-perm-qorlibs", "update-perm-actions", "update-perm-bwlists", "update-perm-admins"]),
    (0x80, ["update-perm-admins"]),
])
def test_update_flags(mivo_connect, flags, names):
    response = one_response(mivo_connect(), "test.performance", ("setInt64", "updateflags", flags))
    assert response.getNUpdateFlags() == len(names)
    seen = []
    while (name := response.getNextUpdateFlag()) is not None:
        seen.append(name)
    assert seen == names and response.getNextUpdateFlag() is None


# --- results ------------------------------------------------------------------------------------------


def test_results_are_borrowed_values_that_keep_the_response(mivo_connect):
    connection = mivo_connect()
    response = one_response(connection, "test.echo", ("setString", "a", "x"), ("setInt32", "b", 2))
    assert response.getNResults() == 2
    first, second = response.getNextResult(), response.getNextResult()
    assert isinstance(first, MV_QORValue) and not first.thisown and first != second
    assert response.getNextResult() is None and response.getLastErrorMessage() == ""
    del first
    assert second.getInt32() == 2
    del response, connection
    assert (second.getKey(), second.getInt32()) == ("b", 2)


def test_values_of_a_destroyed_response_stand_for_none(mivo_connect):
    response = one_response(mivo_connect(), "test.echo", ("setString", "a", "x"))
    value = response.getNextResult()
    response.destroy()
    assert (value.isNULL(), value.getString(), value.getLastErrorMessage()) == (1, "", DESTROYED_TEXT)


def test_comparisons(mivo_connect):
    connection = mivo_connect()
    first = one_response(connection, "test.echo")
    second = one_response(connection, "test.echo")
    assert first == first and first != second and hash(first) == int(first)
    with pytest.raises(TypeError):
        first < second


# --- emptied and plain responses -----------------------------------------------------------------------

TEXT_GETTERS = ["getNextMessage", "getMessageLevel", "getNextUpdateFlag", "getDispositionStatus",
                "getDispositionDebug"]
NUMBER_GETTERS = ["getNMessages", "getNUpdateFlags", "getNResults", "hasDisposition", "getDispositionSeverity",
                  "getDispositionStatusCode"] + [getter for _, _, getter, _ in PERFORMANCE]


def test_every_method_of_an_emptied_response(mivo_connect):
    response = one_response(mivo_connect(), "test.fail", ("setString", "info", "m"))
    assert response.destroy() is None
    assert (response.thisown, response.getTypeName(), response.getSOptions(), response.isNULL()) == (False, "none", "", 1)
    assert response.getLastErrorMessage() == DESTROYED_TEXT
    assert response.getDispositionReason() == "unknown"
    assert [getattr(response, getter)() for getter in TEXT_GETTERS] == [None] * len(TEXT_GETTERS)
    assert [getattr(response, getter)() for getter in NUMBER_GETTERS] == [0] * len(NUMBER_GETTERS)
    assert response.getNextResult() is None
    assert response.destroy() is None


def test_plain_response(mivo_connect):
    mivo_connect()   # the kernel is booted
    response = MV_QORResponse(x=1)
    assert (response.thisown, response.getTypeName(), response.getSOptions(), response.isNULL()) == (True, "none", "", 0)
    assert response.getLastErrorMessage() == ""
    assert [getattr(response, getter)() for getter in NUMBER_GETTERS] == [0] * len(NUMBER_GETTERS)
    assert response.getNextResult() is None
    response.destroy()
    assert response.isNULL() == 1


def test_plain_response_argument_count():
    with pytest.raises(TypeError) as raised:
        MV_QORResponse(1)
    assert str(raised.value) == "new_MV_QORResponse expected 0 arguments, got 1"


def test_self_without_a_client_object_is_refused():
    class Unconstructed(MV_QORResponse):
        def __init__(self):   # the base constructor never runs
            pass
    with pytest.raises(TypeError) as raised:
        Unconstructed().getRowsRead()
    assert str(raised.value) == "in method 'MV_QORResponse_getRowsRead', argument 1 of type 'struct QORResponse *'"
