"""Helpers of the invoke, receive, message, response and request tests:
parameter lists built from tuples, one action run to its last response,
and scripts run in an interpreter of their own."""
import os
import subprocess
import sys
import textwrap
import time

from _py313mivo import MV_QORValueList

DESTROYED_TEXT = "Object has already been destroyed"


def signed(code: int) -> int:
    """A 32-bit client status as Python sees it."""
    return code - 2**32 if code >= 2**31 else code


def parameters(*items):
    """A value list of (setter, key, *arguments) items; a nested list is
    ("list", key, [items...])."""
    lst = MV_QORValueList(len(items), None, None)
    fill(lst, items)
    return lst


def fill(lst, items):
    for index, (setter, key, *arguments) in enumerate(items):
        if setter == "list":
            fill(lst.createListAt(index, key, len(arguments[0])), arguments[0])
        else:
            getattr(lst, setter)(index, key, *arguments)


def run_action(connection, action, lst=None, limit=200):
    """Invokes the action and decodes every message up to its last response."""
    assert connection.invoke(action, lst) == 0, connection.getLastErrorMessage()
    responses = []
    while len(responses) < limit:
        message = connection.receive()
        if message is None:
            return responses
        response = message.toResponse(connection)
        assert response is not None, message.getLastErrorMessage()
        responses.append(response)
        if response.hasDisposition():
            return responses
    raise AssertionError(f"{action} gave more than {limit} responses")


def results(response):
    """Every remaining result of a response."""
    values = []
    while (value := response.getNextResult()) is not None:
        values.append(value)
    return values


def wait_until(condition, seconds=30.0):
    """Polls `condition` until it holds, for a state that the test server
    reaches on its own time and that stays once reached; fails after
    `seconds`, far longer than any busy machine needs."""
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, f"still not so after {seconds} s"
        time.sleep(0.005)


def server_environment(server):
    return {"QOR_HOST": server.host, "QOR_PORT": str(server.port), "QOR_USER": server.user,
            "QOR_PASSWORD": server.password}


CONNECT_IN_SCRIPT = """
import os
from _py313mivo import MV_QORConnection, MV_QORValueList
def connect():
    return MV_QORConnection(os.environ["QOR_HOST"], int(os.environ["QOR_PORT"]), os.environ["QOR_USER"],
                            os.environ["QOR_PASSWORD"], None, None)
"""


def run_isolated(code, server=None, timeout=300, **environment):
    """Runs the script in an interpreter of its own; with a server, the script
    may call connect().  A script that runs longer than `timeout` seconds is
    ended and fails the test."""
    env = dict(os.environ, **environment)
    if server is not None:
        env.update(server_environment(server))
        code = CONNECT_IN_SCRIPT + textwrap.dedent(code)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=timeout)
