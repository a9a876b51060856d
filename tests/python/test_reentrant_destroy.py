"""Python code that runs in the middle of a call (a write of the output device
to sys.stdout, a conversion's callback) destroys an object of that call: the
object itself, its connection, its parent, a parameter, or another object of
the same connection.  The call runs to its end on live objects; a destroy()
of an object the call uses takes effect when the call returns, after which
the object reads as destroyed, and is freed once the program lets go of it.
Each case of the table runs in a child process of its own, so that a crash
fails that case alone."""
import gc
import json
import os
import weakref

import pytest

from _py313mivo import MV_QORValueList
from action_helpers import DESTROYED_TEXT, run_isolated

CASES = r"""
import json, os, sys, threading
from _py313mivo import MV_QORValueList
from action_helpers import DESTROYED_TEXT, parameters, results, run_action

def destroyed(obj):
    return obj.getLastErrorMessage() == DESTROYED_TEXT

class Trigger:
    # Destroys the victim the first time Python code runs inside the call,
    # and notes whether the destroy took effect at once.  With REENTRY_THREAD
    # another thread destroys it, while this one waits without the
    # interpreter lock, as a write that sleeps or waits on the system does.
    def __init__(self):
        self.victim = None
        self.fired = None
        self.returned = None
        self.asked = threading.Event()
        self.answered = threading.Event()

    def destroy(self, victim):
        # What destroy() gives, whether it waits or not.
        self.returned = [victim.destroy()]
        self.fired = "at once" if destroyed(victim) else "deferred"
        # A second request while the first waits changes nothing.
        self.returned.append(victim.destroy())

    def from_other_thread(self):
        self.asked.wait()
        self.destroy(self.asked.victim)
        self.answered.set()

    def __call__(self):
        victim, self.victim = self.victim, None
        if victim is None:
            return
        if not os.environ.get("REENTRY_THREAD"):
            return self.destroy(victim)
        self.asked.victim = victim
        self.asked.set()
        assert self.answered.wait(60)

trigger = Trigger()

class DestroyingWriter:
    def __init__(self, stream):
        self.stream = stream
    def write(self, text):
        trigger()
        return len(text)
    def flush(self):
        pass

def earlier_response(connection):
    return run_action(connection, "test.echo", parameters(("setInt32", "n", 1)))[-1]

def invoke_traced():
    connection = connect()
    other = earlier_response(connection)
    lst = MV_QORValueList(2, None, None)
    lst.setInt32(0, "n", 1)
    nested = lst.createListAt(1, "l", 1)
    nested.setString(0, "s", "text")
    connection.setBooleanOption("trace_actions", 1)
    def call():
        return connection.invoke("test.echo", lst)
    # The nested list's object is not used by the call; its items are part of the list.
    return call, {"self": connection, "parameter": lst, "nested list": nested, "other": other}

def log_items():
    return parameters(("setString", "info", "first line"), ("setString", "warn", "second line"))

def to_response_printed():
    connection = connect()
    other = earlier_response(connection)
    target = connect()
    target.setBooleanOption("print_messages", 1)
    assert connection.invoke("test.log", log_items()) == 0
    message = connection.receive()
    def call():
        return message.toResponse(target)
    return call, {"self": message, "connection": connection, "parameter": target, "other": other}

def upload_file():
    # In the test's own folder, which pytest removes.
    path = os.path.join(os.environ["REENTRY_FOLDER"], "upload.bin")
    with open(path, "wb") as file:
        file.write(b"x" * 70000)
    return path

def upload_printed(items):
    connection = connect()
    other = earlier_response(connection)
    connection.setBooleanOption("print_messages", 1)
    path = upload_file()
    lst = parameters(*items)
    def call():
        return connection.upload(path, lst)
    return call, {"self": connection, "parameter": lst, "other": other}

def upload_waiting():
    # The server ends the action while the client waits for its next data request.
    return upload_printed([("setInt64", "end_after", 1), ("setString", "log", "gave up")])

def upload_final():
    return upload_printed([("setString", "log", "stored the file")])

def to_python_dates():
    connection = connect()
    other = earlier_response(connection)
    dates = [("setDate", None, i) for i in range(20)]
    response = run_action(connection, "test.echo", parameters(("list", "l", dates)))[-1]
    [value] = results(response)
    def date_fn(n):
        trigger()
        return n
    def call():
        return value.toPython(None, None, None, None, None, None, None, date_fn, None)
    return call, {"self": value, "parent": response, "connection": connection, "other": other}

def table_value(connection):
    response = run_action(connection, "test.table", parameters())[-1]
    [value] = results(response)
    return response, value

def to_python_table():
    connection = connect()
    other = earlier_response(connection)
    response, value = table_value(connection)
    def table_fn(table, *extras):
        trigger()
        return table.getName(), table.getNRows()
    def call():
        return value.toPython(None, None, None, None, table_fn, None, None, None, None)
    return call, {"self": value, "parent": response, "connection": connection, "other": other}

def to_tuples():
    connection = connect()
    other = earlier_response(connection)
    response, value = table_value(connection)
    table = value.getTable()
    def date_fn(n):
        trigger()
        return n
    def call():
        return table.toTuples(None, int, date_fn, int)
    return call, {"self": table, "parent": value, "response": response, "connection": connection,
                  "other": other}

name, victim = os.environ["REENTRY_CASE"], os.environ["REENTRY_VICTIM"]
call, parts = globals()[name]()
trigger.victim = parts[victim]
other_thread = threading.Thread(target=trigger.from_other_thread, daemon=True)
if os.environ.get("REENTRY_THREAD"):
    other_thread.start()
sys.stdout, sys.stderr = DestroyingWriter(sys.stdout), DestroyingWriter(sys.stderr)
try:
    result = call()
finally:
    sys.stdout, sys.stderr = sys.__stdout__, sys.__stderr__
# A response made under a connection destroyed at the call's end reads as destroyed too.
if hasattr(result, "getTypeName"):
    result = type(result).__name__
print(json.dumps({"result": repr(result), "fired": trigger.fired, "returned": repr(trigger.returned),
                  "destroyed after": destroyed(parts[victim])}))
"""

# What each call gives when nothing is destroyed during it.
RESULTS = {
    "invoke_traced": "0",
    "to_response_printed": "'MV_QORResponse'",
    "upload_waiting": "'MV_QORResponse'",
    "upload_final": "'MV_QORResponse'",
    "to_python_dates": repr(list(range(20))),
    "to_python_table": "('sample', 3)",
    "to_tuples": None,  # the rows of the sample table; checked for their count only
}

VICTIMS = {
    "invoke_traced": ["self", "parameter", "nested list", "other"],
    "to_response_printed": ["self", "connection", "parameter", "other"],
    "upload_waiting": ["self", "parameter", "other"],
    "upload_final": ["self", "parameter", "other"],
    "to_python_dates": ["self", "parent", "connection", "other"],
    "to_python_table": ["self", "parent", "connection", "other"],
    "to_tuples": ["self", "parent", "response", "connection", "other"],
}


UNUSED = {"other", "nested list"}


# The checked kernel poisons freed blocks and keeps them to itself, so that a
# read of one fails on the plain build; it would also keep them out of the
# sanitizer's sight, which sees every block given back to the heap.
CHECKED = "0" if "libasan" in os.environ.get("LD_PRELOAD", "") else "1"


def run_case(server, folder, case, victim, **environment):
    return run_isolated(CASES, server=server, ZRDEV_CHECKED=CHECKED, REENTRY_CASE=case, REENTRY_VICTIM=victim,
                        REENTRY_FOLDER=str(folder), **environment)


def check_report(ran, case, victim):
    assert ran.returncode == 0, ran.stderr[-3000:]
    assert "zrvu:" not in ran.stderr and "Exception ignored" not in ran.stderr, ran.stderr[-3000:]
    report = json.loads(ran.stdout.splitlines()[-1])
    if RESULTS[case] is None:
        assert report["result"].count("(") == 3, report
    else:
        assert report["result"] == RESULTS[case], report
    # An object that the call does not use goes at once.
    assert report["fired"] == ("at once" if victim in UNUSED else "deferred"), report
    # A destroy that waits gives what one done at once gives.
    assert report["returned"] == "[None, None]", report
    assert report["destroyed after"], report


@pytest.mark.parametrize("case, victim", [(case, victim) for case, victims in VICTIMS.items() for victim in victims])
def test_a_destroy_from_inside_a_call_waits_for_the_call(qor_server, tmp_path, case, victim):
    check_report(run_case(qor_server, tmp_path, case, victim), case, victim)


# Another thread destroys while the call's Python code has let go of the
# interpreter lock.
@pytest.mark.parametrize("case, victim", [("invoke_traced", "self"), ("to_response_printed", "connection"),
                                          ("upload_waiting", "self"), ("upload_final", "parameter"),
                                          ("to_python_dates", "parent"), ("to_tuples", "connection")])
def test_a_destroy_from_another_thread_waits_for_the_call(qor_server, tmp_path, case, victim):
    check_report(run_case(qor_server, tmp_path, case, victim, REENTRY_THREAD="1"), case, victim)


class WeaklyReferableList(MV_QORValueList):
    pass


def test_an_object_whose_destroy_waited_is_freed_after_the_call():
    lst = WeaklyReferableList(1, None, None)
    dates = lst.createListAt(0, "l", 3)
    for index in range(3):
        dates.setDate(index, None, index)
    item = lst.getItem(0)
    waiting, deferred = [lst], []

    def destroy_the_list(day):
        # The call converts an item of the list: the destroy waits for it.
        if waiting:
            victim = waiting.pop()
            victim.destroy()
            deferred.append(victim.getLastErrorMessage() != DESTROYED_TEXT)
        return day

    assert item.toPython(None, None, None, None, None, None, None, destroy_the_list, None) == [0, 1, 2]
    assert deferred == [True]
    assert lst.getLastErrorMessage() == DESTROYED_TEXT
    alive = weakref.ref(lst)
    del lst, dates, item
    gc.collect()
    assert alive() is None
