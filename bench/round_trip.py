"""Benchmarks of the hot paths: filling a parameter list, and an action's
round trip through the transport with its results turned into Python objects.

    .venv/bin/python bench/round_trip.py [--items N] [--repeat R]

Starts the test server on loopback as the demo does; prints the best time of
each measurement over the repeats.  Not run by the tests.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
USER, PASSWORD = "bench", "bench-password"

os.environ["ZRPATH"] = str(BUILD / "zr")
sys.path.insert(0, str(BUILD / "python"))
sys.path.insert(0, str(ROOT / "tests" / "python" / "support"))  # the stand-in of the host package
import _py313mivo  # noqa: E402


def best_of(repeat, run):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def fill(items):
    values = _py313mivo.MV_QORValueList(items, None, None)
    for i in range(items):
        values.setInt64(i, f"k{i}", i)
    return values


def round_trip(connection, parameters):
    connection.invoke("test.echo", parameters)
    while (message := connection.receive()) is not None:
        response = message.toResponse(connection)
        while (value := response.getNextResult()) is not None:
            value.toPython(None, None, None, None, None, None, None, None, "surrogateescape")


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--items", type=int, default=10000)
    options.add_argument("--repeat", type=int, default=5)
    arguments = options.parse_args()

    server = subprocess.Popen([sys.executable, str(ROOT / "testserver" / "server.py"), "--schema-dir", str(BUILD)],
                              env=dict(os.environ, QORSERVER_USERS=f"{USER}:{PASSWORD}"),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        port = int(server.stdout.readline().split()[1])
        connection = _py313mivo.MV_QORConnection("127.0.0.1", port, USER, PASSWORD, None, None)
        parameters = fill(arguments.items)
        fill_time = best_of(arguments.repeat, lambda: fill(arguments.items))
        trip_time = best_of(arguments.repeat, lambda: round_trip(connection, parameters))
        print(f"fill {arguments.items} int64 items:        {fill_time * 1e3:8.2f} ms")
        print(f"echo {arguments.items} items and convert:  {trip_time * 1e3:8.2f} ms")
        connection.close()
    finally:
        server.stdin.close()
        server.wait(timeout=10)


if __name__ == "__main__":
    main()
