"""Connects the module to a Qor test server and shows the session it got.

Starts testserver/server.py on loopback with one user, boots the development
kernel from build/zr on first need, connects with that user's name and
password, prints the session and the user, and closes."""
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
    connection.close()
    print("connected:", bool(connection.isConnected()))
finally:
    server.stdin.close()
    server.wait(timeout=10)
