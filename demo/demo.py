"""Connects the module to a Qor test server and shows the session it got.

Starts testserver/server.py on loopback with one user, boots the development
kernel from build/zr on first need, connects with that user's name and
password, prints the session and the user, runs two actions and prints what
comes back, reads a table whole with toTuples, uploads a file, waits for the
first answer of two connections with an event watcher, and closes."""
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
# The build tree: build/ unless MIVO_BUILD_DIR names another, as for the tests.
BUILD = pathlib.Path(os.environ.get("MIVO_BUILD_DIR", ROOT / "build")).resolve()
USER, PASSWORD = "demo", "demo-password"

os.environ["ZRPATH"] = str(BUILD / "zr")
sys.path.insert(0, str(BUILD / "python"))
import _py313mivo  # noqa: E402

def describe(value):
    """One result as text: its key, its type and its value."""
    kind = value.getType()
    if kind == "list":
        shown = [describe(value.getListItem(i)) for i in range(value.getListNItems())]
    else:
        getter = {"int32": value.getInt32, "int64": value.getInt64, "double": value.getDouble,
                  "string": value.getString, "boolean": value.getBoolean}.get(kind)
        shown = getter() if getter else "..."
    key = value.getKey()
    return f"{key}={shown!r} ({kind})" if key else f"{shown!r} ({kind})"


def run_action(connection, action, parameters):
    print(f"-- {action}")
    connection.invoke(action, parameters)
    while (message := connection.receive()) is not None:
        response = message.toResponse(connection)
        while (value := response.getNextResult()) is not None:
            print("  result:", describe(value))
        if response.hasDisposition():
            reason = response.getDispositionReason() or "ok"
            print(f"  disposition: severity {response.getDispositionSeverity()}, reason {reason}")


# The server stops when its standard input closes, so it never outlives the demo.
server = subprocess.Popen(
    [sys.executable, str(ROOT / "testserver" / "server.py"), "--schema-dir", str(BUILD)],
    env=dict(os.environ, QORSERVER_USERS=f"{USER}:{PASSWORD}"),
    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
try:
    port = int(server.stdout.readline().split()[1])  # "PORT <number>"
    print("ZRVersion:", _py313mivo.ZRVersion())

    error = _py313mivo.MV_QORError(None)
    try:
        connection = _py313mivo.MV_QORConnection("127.0.0.1", port, USER, PASSWORD, None, error)
    except SystemError:
        sys.exit(f"could not connect: {error.getLastErrorMessage()}")
    print("session:  ", connection.getSession())
    print("user:     ", connection.getUsername())

    # An action with typed parameters: the server sends them back as results.
    parameters = _py313mivo.MV_QORValueList(4, None, None)
    parameters.setString(0, "greeting", "hello from Python")
    parameters.setInt64(1, "answer", 42)
    parameters.setDouble(2, "pi", 3.14159)
    numbers = parameters.createListAt(3, "primes", 3)
    for index, prime in enumerate((2, 3, 5)):
        numbers.setInt32(index, None, prime)
    run_action(connection, "test_echo", parameters)  # the last "_" becomes a "."

    # Log messages of a response are printed as they arrive ("print_messages").
    messages = _py313mivo.MV_QORValueList(2, None, None)
    messages.setString(0, "info", "a note from the server")
    messages.setString(1, "warn", "and a warning")
    run_action(connection, "test.log", messages)

    # A table read whole: one tuple per row. The callbacks build dates, times
    # and datetimes from their stored counts; int keeps the counts as they are.
    print("-- test.table")
    connection.invoke("test.table", _py313mivo.MV_QORValueList(0, None, None))
    table = connection.receive().toResponse(connection).getNextResult().getTable()
    columns = [table.getColumnName(i) for i in range(table.getNColumns())]
    print(f"  table {table.getName()!r}: {table.getNRows()} rows, columns {', '.join(columns)}")
    for row in table.toTuples("strict", int, int, int)[:2]:
        print("  row:", row[:8], "...")

    # An upload: the module sends the file in pieces as the server asks for them.
    print("-- upload")
    content = os.urandom(300_000)
    with tempfile.NamedTemporaryFile(prefix="mivo-demo-") as file:
        file.write(content)
        file.flush()
        response = connection.upload(file.name, _py313mivo.MV_QORValueList(0, None, None))
    if response is None:
        sys.exit(f"upload failed: {connection.getLastErrorMessage()}")
    got = {}
    while (value := response.getNextResult()) is not None:
        getter = {"int64": value.getInt64, "string": value.getString, "boolean": value.getBoolean}[value.getType()]
        got[value.getKey()] = getter()
    same = got["sha256"] == hashlib.sha256(content).hexdigest()
    print(f"  {got['bytes']} bytes in {got['pieces']} pieces arrived; checksum {'matches' if same else 'DIFFERS'}")

    # A wait over two connections: the one that answers first is named first.
    # Connection 0 sleeps until it is stopped, which it is once connection 1
    # has answered, so the order never hangs on the machine's speed.
    print("-- event watcher")
    other = _py313mivo.MV_QORConnection("127.0.0.1", port, USER, PASSWORD, None, None)
    pair = (connection, other)
    for busy, ms in zip(pair, (600000, 50)):
        sleep = _py313mivo.MV_QORValueList(1, None, None)
        sleep.setInt32(0, "ms", ms)
        busy.invoke("test.sleep", sleep)
    watcher = _py313mivo.MV_QORConnectionEventWatcher(2, 10000, None, None)
    for place in map(watcher.addConnection, pair):
        print(f"  connection {place} sleeps {('until stopped', '50 ms')[place]}")
    while (place := watcher.wait()) >= 0:
        print(f"  connection {place} answered")
        while pair[place].receive() is not None:
            pass
        if pair[place] is other:
            connection.stopAction()
    other.close()
    connection.close()
    print("connected:", bool(connection.isConnected()))
finally:
    server.stdin.close()
    server.wait(timeout=10)
