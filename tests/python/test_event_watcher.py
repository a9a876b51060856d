"""MV_QORConnectionEventWatcher against the test server: the connection
that answers first wins, finished connections drop out and keep their ids,
the time-out, messages already in the transport's buffer, the refusals of
addConnection and of the constructor, argument errors, the emptied object,
and connections kept alive while they sit in a watcher."""
import gc
import weakref

import pytest

import qor_wire
from _py313mivo import MV_QORConnection, MV_QORConnectionEventWatcher, MV_QORError
from action_helpers import DESTROYED_TEXT, parameters, run_isolated, wait_until
from scripted_peer import ScriptedPeer, response_frame

NEEDS_ONE = "An event watcher needs at least one connection."
NO_CONNECTION = "No connection was given."
FULL = "The event watcher has no free place."
TIMED_OUT, NONE_LEFT = -1, -2
# Long enough never to pass while the server is answering.
PATIENT_MS = 30000
# A sleep that ends only with the stop command (or after ten minutes), so
# that the test, not the machine's speed, decides when its answer comes.
UNTIL_STOPPED = 600000


def watcher(slots, timeout=PATIENT_MS):
    return MV_QORConnectionEventWatcher(slots, timeout, None, None)


def start_sleep(connection, ms):
    assert connection.invoke("test.sleep", parameters(("setInt32", "ms", ms))) == 0, \
        connection.getLastErrorMessage()


def busy_connections(mivo_connect, *sleeps):
    connections = [mivo_connect() for _ in sleeps]
    for connection, ms in zip(connections, sleeps):
        start_sleep(connection, ms)
    return connections


def receive_final(connection):
    message = connection.receive()
    assert message is not None, connection.getLastErrorMessage()
    response = message.toResponse(connection)
    assert response.hasDisposition()
    assert connection.hasPendingResponses() == 0


@pytest.mark.parametrize("sleeps, order", [
    ((UNTIL_STOPPED, 30), [1, 0]),   # the later slot answers first
    ((30, UNTIL_STOPPED), [0, 1]),   # slot 0 drops out; the other keeps id 1 at place 0
])
def test_wait_gives_connections_in_the_order_they_answer(mivo_connect, sleeps, order):
    connections = busy_connections(mivo_connect, *sleeps)
    w = watcher(2)
    assert [w.addConnection(c) for c in connections] == [0, 1]
    for slot in order:
        # The other answers only once the first one's answer has been read.
        if sleeps[slot] == UNTIL_STOPPED:
            assert connections[slot].stopAction() == 0
        assert w.wait() == slot
        receive_final(connections[slot])
    assert w.wait() == NONE_LEFT
    assert w.getLastErrorMessage() == ""


def test_wait_times_out_while_connections_are_silent(mivo_connect):
    [connection] = busy_connections(mivo_connect, UNTIL_STOPPED)
    w = watcher(1, timeout=20)
    assert w.addConnection(connection) == 0
    assert w.wait() == TIMED_OUT
    assert connection.stopAction() == 0
    w2 = watcher(1)
    assert w2.addConnection(connection) == 0
    assert w2.wait() == 0


# The peer writes every answer of the action at once, so that they arrive
# together: the first receive reads them all into the transport's buffer,
# and each later wait has to find the next one there, with nothing left on
# the socket.  (The test server writes each answer on its own; how many of
# them one read takes depends on how fast the machine is.)
BUFFERED_ANSWERS = """
import os
from _py313mivo import MV_QORConnection, MV_QORConnectionEventWatcher, MV_QORValueList
connection = MV_QORConnection("127.0.0.1", int(os.environ["PEER_PORT"]), "tester", "secret", None, None)
assert connection.invoke("peer.log", MV_QORValueList(0, None, None)) == 0, connection.getLastErrorMessage()
w = MV_QORConnectionEventWatcher(1, 30000, None, None)
assert w.addConnection(connection) == 0
slots, texts = [], []
while (slot := w.wait()) != -2:
    slots.append(slot)
    if slot != 0:
        break
    texts.append(connection.receive().toResponse(connection).getNextMessage())
print(slots, texts)
"""


def test_messages_already_buffered_are_found(build_dir):
    qor = qor_wire.load_schema(build_dir)
    logs = [qor.Response(log_messages=[qor.LogMessage(text=text)]) for text in ("one", "two", "three")]
    final = qor.Response(disposition=qor.Disposition(severity=qor.Disposition.NORMAL, reason=qor.Disposition.OK))
    peer = ScriptedPeer(qor, b"".join(response_frame(r.SerializeToString()) for r in [*logs, final]))
    result = run_isolated(BUFFERED_ANSWERS, PEER_PORT=str(peer.port))
    assert peer.finish() is None, result.stderr
    assert result.returncode == 0, result.stderr[-3000:]
    # The log messages are printed as they are decoded; the last line is the script's.
    assert result.stdout.splitlines()[-1] == "[0, 0, 0, 0] ['one', 'two', 'three', None]", result.stdout


def test_a_connection_whose_link_is_gone_is_refused(mivo_connect):
    connection = mivo_connect()
    assert connection.invoke("test.drop", parameters(("setInt32", "messages", 0))) == 0
    wait_until(lambda: connection.isConnected() == 0)
    w = watcher(1)
    assert (w.addConnection(connection), w.getLastErrorMessage()) == (-1, "")
    assert connection.isConnected() == 0


def test_a_connection_that_loses_its_link_drops_out(mivo_connect):
    connection = mivo_connect()
    # The server hangs up only on the stop command, after the connection is in.
    drop_on_stop = parameters(("setInt32", "messages", 0), ("setBoolean", "on_stop", 1))
    assert connection.invoke("test.drop", drop_on_stop) == 0
    w = watcher(1)
    assert w.addConnection(connection) == 0
    assert connection.stopAction() == 0
    # A hang-up that comes during the wait wakes it without a message, and
    # the next wait drops the connection; one seen before the wait drops it
    # at once.
    outcomes = [w.wait(), w.wait()]
    assert outcomes in ([NONE_LEFT, NONE_LEFT], [TIMED_OUT, NONE_LEFT]), outcomes
    assert connection.isConnected() == 0


def test_empty_slots_drop_out_with_the_first_wait(mivo_connect):
    first, second = busy_connections(mivo_connect, 30, 30)
    w = watcher(3)
    assert w.addConnection(first) == 0
    assert w.wait() == 0
    assert (w.addConnection(second), w.getLastErrorMessage()) == (-1, FULL)


def test_add_connection_refusals(mivo_connect):
    idle = mivo_connect()
    busy = busy_connections(mivo_connect, 10, 10, 10)
    w = watcher(2)
    assert (w.addConnection(idle), w.getLastErrorMessage()) == (-1, "")
    assert (w.addConnection(None), w.getLastErrorMessage()) == (-1, NO_CONNECTION)
    assert [w.addConnection(c) for c in busy] == [0, 1, -1]
    assert w.getLastErrorMessage() == FULL
    closed = busy[2]
    closed.close()
    fresh = watcher(1)
    assert (fresh.addConnection(closed), fresh.getLastErrorMessage()) == (-1, "")


def test_the_same_connection_twice_takes_two_slots(mivo_connect):
    [connection] = busy_connections(mivo_connect, 10)
    w = watcher(2)
    assert [w.addConnection(connection), w.addConnection(connection)] == [0, 1]


@pytest.mark.parametrize("slots", [0, -5])
def test_fewer_than_one_slot_makes_no_watcher(slots):
    error = MV_QORError(None)
    with pytest.raises(SystemError):
        MV_QORConnectionEventWatcher(slots, 1000, None, error)
    assert error.getLastErrorMessage() == NEEDS_ONE


def test_fewer_than_one_slot_without_an_error_object_is_printed(capsys):
    with pytest.raises(SystemError):
        MV_QORConnectionEventWatcher(0, 1000, None, None)
    assert NEEDS_ONE in capsys.readouterr().err


def test_header_methods():
    w = MV_QORConnectionEventWatcher(1, 0, "locale=en_US  ", None)
    assert (w.getTypeName(), w.getSOptions(), w.getLastErrorMessage()) == \
        ("connectioneventwatcher", "locale=en_US", "")
    assert w.wait() == NONE_LEFT


@pytest.mark.parametrize("call, exception, text", [
    (lambda: MV_QORConnectionEventWatcher(1, 0, None), TypeError,
     "new_MV_QORConnectionEventWatcher expected 4 arguments, got 3"),
    (lambda: MV_QORConnectionEventWatcher("1", 0, None, None), TypeError,
     "in method 'new_MV_QORConnectionEventWatcher', argument 1 of type 'int32_t'"),
    (lambda: MV_QORConnectionEventWatcher(1, 2**31, None, None), OverflowError,
     "in method 'new_MV_QORConnectionEventWatcher', argument 2 of type 'int32_t'"),
    (lambda: MV_QORConnectionEventWatcher(1, 0, 3, None), TypeError,
     "in method 'new_MV_QORConnectionEventWatcher', argument 3 of type 'char *'"),
    (lambda: MV_QORConnectionEventWatcher(1, 0, None, "error"), TypeError,
     "in method 'new_MV_QORConnectionEventWatcher', argument 4 of type 'QORError *'"),
    (lambda: watcher(1).addConnection(5), TypeError,
     "in method 'MV_QORConnectionEventWatcher_addConnection', argument 2 of type 'QORConnection *'"),
    (lambda: watcher(1).addConnection(MV_QORError(None)), TypeError,
     "in method 'MV_QORConnectionEventWatcher_addConnection', argument 2 of type 'QORConnection *'"),
])
def test_argument_errors(call, exception, text):
    with pytest.raises(exception) as raised:
        call()
    assert str(raised.value) == text


def test_emptied_watcher(mivo_connect):
    [connection] = busy_connections(mivo_connect, 10)
    w = watcher(1)
    w.destroy()
    assert (w.addConnection(connection), w.getLastErrorMessage()) == (-1, DESTROYED_TEXT)
    assert (w.wait(), w.getTypeName(), w.getSOptions()) == (NONE_LEFT, "none", "")
    w.destroy()


class WeaklyReferable(MV_QORConnection):
    pass


def weakly_referable_connection(server, sleep_ms):
    connection = WeaklyReferable(server.host, server.port, server.user, server.password, None, None)
    start_sleep(connection, sleep_ms)
    return connection


def test_a_watched_connection_lives_as_long_as_its_watcher(qor_server):
    connection = weakly_referable_connection(qor_server, 30)
    w = watcher(1)
    assert w.addConnection(weakref.proxy(connection)) == 0
    alive = weakref.ref(connection)
    del connection
    gc.collect()
    assert alive() is not None
    assert w.wait() == 0
    receive_final(alive())
    del w
    gc.collect()
    assert alive() is None


class UnsetWatcher(MV_QORConnectionEventWatcher):
    def __init__(self):
        pass


def test_a_connection_added_through_a_chained_instance_stays_watched(qor_server):
    # The connections are kept by the instance that holds the client watcher,
    # not by the instance the call came through.
    connection = weakly_referable_connection(qor_server, 30)
    w = watcher(1)
    chained = UnsetWatcher()
    chained.append(w)
    assert chained.addConnection(connection) == 0
    alive = weakref.ref(connection)
    del connection, chained
    gc.collect()
    assert w.wait() == 0
    receive_final(alive())


def test_destroy_lets_go_of_the_connections(qor_server):
    connection = weakly_referable_connection(qor_server, 10)
    w = watcher(1)
    assert w.addConnection(connection) == 0
    alive = weakref.ref(connection)
    del connection
    w.destroy()
    gc.collect()
    assert alive() is None


def test_a_connection_destroyed_in_its_slot_is_left_alone(qor_server):
    # Freed memory is filled, so that reading the destroyed connection shows.
    result = run_isolated("""
        from _py313mivo import MV_QORConnectionEventWatcher
        from action_helpers import parameters
        gone, kept = connect(), connect()
        for connection, ms in ((gone, 10), (kept, 30)):
            assert connection.invoke("test.sleep", parameters(("setInt32", "ms", ms))) == 0
        w = MV_QORConnectionEventWatcher(2, 30000, None, None)
        assert (w.addConnection(gone), w.addConnection(kept)) == (0, 1)
        gone.destroy()
        print(w.wait())
        kept.receive().toResponse(kept)
        print(w.wait())
    """, server=qor_server, ZRDEV_CHECKED="1")
    assert (result.returncode, result.stdout.split()) == (0, ["1", "-2"]), result.stderr


# The connection destroyed meanwhile is let go of after the wait, and its
# deallocator runs Python code (here a weak reference's callback) while the
# wait still uses the watcher and the connections in its slots: a destroy of
# one of them waits for the wait to return, and gives None as one done at
# once does.
DESTROY_FROM_A_RELEASED_CONNECTION = """
    import os, weakref
    from _py313mivo import MV_QORConnection, MV_QORConnectionEventWatcher
    from action_helpers import parameters

    class WeaklyReferable(MV_QORConnection):
        pass

    def destroyed(obj):
        return obj.getLastErrorMessage() == "Object has already been destroyed"

    for victim in ["kept", "watcher"]:
        gone, kept = [WeaklyReferable(os.environ["QOR_HOST"], int(os.environ["QOR_PORT"]), os.environ["QOR_USER"],
                                      os.environ["QOR_PASSWORD"], None, None) for _ in range(2)]
        for connection, ms in ((gone, 10), (kept, 30)):
            assert connection.invoke("test.sleep", parameters(("setInt32", "ms", ms))) == 0
        w = MV_QORConnectionEventWatcher(2, 30000, None, None)
        assert (w.addConnection(gone), w.addConnection(kept)) == (0, 1)
        parts = {"kept": kept, "watcher": w}
        seen = []

        def destroy_victim(reference):
            seen.append(parts[victim].destroy())
            seen.append(destroyed(parts[victim]))

        hook = weakref.ref(gone, destroy_victim)
        gone.destroy()
        del gone
        print(victim, w.wait(), seen, destroyed(parts[victim]), w.wait())
"""


def test_a_destroy_from_a_connection_released_by_wait_waits_for_the_wait(qor_server):
    result = run_isolated(DESTROY_FROM_A_RELEASED_CONNECTION, server=qor_server, ZRDEV_CHECKED="1")
    assert result.returncode == 0, result.stderr[-3000:]
    assert "Exception ignored" not in result.stderr and "zrvu:" not in result.stderr, result.stderr[-3000:]
    # The wait finds the connection that is left; the destroy gave None and
    # waited; afterwards the victim is destroyed and the next wait has no
    # connection left.
    assert result.stdout.splitlines() == ["kept 1 [None, False] True -2", "watcher 1 [None, False] True -2"]


# A connection destroyed and made again in the same instance gets, from the
# plain build's allocator, the address its destroyed one had; the watcher's
# slot of the destroyed one must end with it all the same.  The calloc'ed
# blocks, of a response event's size, take the freed event's memory first.
REMADE_CONNECTION = """
    import ctypes, os
    from _py313mivo import MV_QORConnection, MV_QORConnectionEventWatcher
    from action_helpers import parameters

    libc = ctypes.CDLL(None)
    libc.calloc.restype = ctypes.c_void_p
    libc.free.argtypes = [ctypes.c_void_p]
    login = (os.environ["QOR_HOST"], int(os.environ["QOR_PORT"]), os.environ["QOR_USER"],
             os.environ["QOR_PASSWORD"], None, None)

    def sleep(connection, ms):
        assert connection.invoke("test.sleep", parameters(("setInt32", "ms", ms))) == 0

    def remake(connection, blocks):
        old = hash(connection)
        for _ in range(20):
            connection.destroy()
            taken = [libc.calloc(1, 136) for _ in range(blocks)]
            connection.__init__(*login)
            for block in taken:
                libc.free(block)
            if hash(connection) == old:
                return

    blocks = int(os.environ["BLOCKS"])
    # The only connection added is destroyed and made again.
    c = MV_QORConnection(*login)
    sleep(c, 50)
    w = MV_QORConnectionEventWatcher(1, 30000, None, None)
    assert w.addConnection(c) == 0
    remake(c, blocks)
    sleep(c, 50)
    print("alone", [w.wait() for _ in range(3)])
    # Of two, the first is destroyed and made again: the second answers, the
    # first never does, and the first's new connection has no slot.
    first, second = MV_QORConnection(*login), MV_QORConnection(*login)
    sleep(first, 20)
    sleep(second, 200)
    w = MV_QORConnectionEventWatcher(2, 30000, None, None)
    assert (w.addConnection(first), w.addConnection(second)) == (0, 1)
    remake(first, blocks)
    sleep(first, 20)
    answered = w.wait()
    while second.receive() is not None:
        pass
    print("pair", answered, w.wait())
    while first.receive() is not None:
        pass
    # A connection made again and added anew is watched like any other.
    w = MV_QORConnectionEventWatcher(1, 30000, None, None)
    sleep(first, 20)
    print("anew", w.addConnection(first), w.wait())
    while first.receive() is not None:
        pass
    print("after", w.wait())
"""


@pytest.mark.parametrize("blocks", [0, 8])
def test_a_slot_ends_with_its_connection_whatever_takes_its_address(qor_server, blocks):
    result = run_isolated(REMADE_CONNECTION, server=qor_server, BLOCKS=str(blocks))
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines() == ["alone [-2, -2, -2]", "pair 1 -2", "anew 0 0", "after -2"], result.stdout
