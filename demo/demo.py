"""Connects the module to a Qor test server and shows the session it got.

Starts testserver/server.py on loopback with one user, boots the development
kernel from build/zr on first need, connects with that user's name and
password, prints the session and the user, runs two actions and prints what
comes back, and closes."""
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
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
    connection.close()
    print("connected:", bool(connection.isConnected()))
finally:
    server.stdin.close()
    server.wait(timeout=10)
