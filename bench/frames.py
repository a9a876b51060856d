"""The frames the benchmarks' peer (qor_peer) answers with, encoded once with
Google's protobuf for Python before any clock starts.

Each workload is a function that takes the schema module and returns the
frames of one action: what its request carries does not matter to the
peer, which answers by the action's name alone.
"""
import pathlib
import struct

MAGIC = b"QORF"
TYPE_IDENT, TYPE_REQUEST, TYPE_RESPONSE = 1, 2, 3
TAG_IDENT, TAG_CLIENT, TAG_DATA = 1, 2, 4

# The rows of the toTuples workload: int64, double, char 16, int32.
ROW_FORMAT = struct.Struct("<qd16si")


def frame(type_: int, tag: int, message) -> bytes:
    payload = message.SerializeToString()
    return struct.pack("<4sIIII", MAGIC, type_, tag, 0, len(payload)) + payload


def response(qor, results=(), final=True):
    message = qor.Response(results=list(results))
    if final:
        message.disposition.severity = qor.Disposition.NORMAL
        message.disposition.reason = qor.Disposition.OK
    return frame(TYPE_RESPONSE, TAG_CLIENT, message)


def login_answer(qor) -> bytes:
    ident = qor.IdentExchange(uuid="bench-session", username="bench", connectionid=1)
    ident.disposition.severity = qor.Disposition.NORMAL
    ident.disposition.reason = qor.Disposition.OK
    return frame(TYPE_IDENT, TAG_IDENT, ident)


# ---------------------------------------------------------------------------
# The parameters and answers of each workload.  The answers are what
# test.echo of the test server would send for the same parameters.
# ---------------------------------------------------------------------------

SMALL = (("n", 42), ("s", "hello"), ("d", 2.5))


def values(qor, items):
    """qor.Value messages of (key, Python value) pairs, lists nested."""
    out = []
    for key, item in items:
        out.append(value(qor, key, item))
    return out


def value(qor, key, item):
    v = qor.Value(key=key) if key is not None else qor.Value()
    if isinstance(item, bool):
        v.type, v.int64_value = qor.Value.BOOLEAN, int(item)
    elif isinstance(item, int):
        v.type, v.int64_value = qor.Value.INT64, item
    elif isinstance(item, float):
        v.type, v.double_value = qor.Value.DOUBLE, item
    elif isinstance(item, str):
        v.type, v.string_value = qor.Value.STRING, item
    elif isinstance(item, list):
        v.type = qor.Value.VALUE_LIST
        v.value_list_values.extend(value(qor, None, x) for x in item)
    else:
        raise TypeError(type(item))
    return v


def nested_lists(count, width):
    """`count` lists of `width` items each: int64, string and double in turn."""
    kinds = (lambda i: i, lambda i: f"text {i}", lambda i: i * 0.5)
    return [[kinds[i % 3](i) for i in range(width)] for _ in range(count)]


def table_rows(count):
    return [ROW_FORMAT.pack(i, i * 0.25, f"name {i % 1000:>5}".encode().ljust(16), i % 65536) for i in range(count)]


def table(qor, rows):
    t = qor.Table(name="bench", row_size=ROW_FORMAT.size)
    for name, type_, width, offset in (("id", 1, 8, 0), ("x", 2, 8, 8), ("name", 3, 16, 16), ("k", 0, 4, 32)):
        t.columns.add(name=name, type=type_, width=width, vector_length=1, offset=offset)
    t.rows.extend(rows)
    return t


def write_answers(directory: pathlib.Path, qor, sizes) -> None:
    """Every workload's frames, sized by `sizes` (a dict of the run's sizes)."""
    directory.mkdir(parents=True, exist_ok=True)

    def put(name, data):
        (directory / name).write_bytes(data)

    put("login.frame", login_answer(qor))
    put("bench.small.frames", response(qor, values(qor, SMALL)))
    put("bench.text.frames", response(qor, [value(qor, "t", "x" * sizes["text"])]))
    put("bench.ints.frames", response(qor, [value(qor, f"k{i}", i) for i in range(sizes["ints"])]))
    put("bench.nested.frames",
        response(qor, [value(qor, "lists", nested_lists(sizes["lists"], sizes["list_width"]))]))
    t = table(qor, table_rows(sizes["rows"]))
    put("bench.table.frames", response(qor, [qor.Value(type=qor.Value.TABLE, key="t", table_value=t)]))
    # The upload sink: the reply before the pieces, the data request after
    # each piece, and the last reply.
    put("zrhulmec.upload.frames", response(qor, final=False))
    ask = qor.Request(action_name="zrhulmec.upload", parameters=[value(qor, "piece", 0)])
    put("zrhulmec.upload.ask", frame(TYPE_REQUEST, TAG_DATA, ask))
    put("zrhulmec.upload.final", response(qor, [value(qor, "bytes", sizes["upload"])]))


def ints_payload(qor, count) -> bytes:
    """The payload of the int64 workload's answer, for the protobuf baseline."""
    return qor.Response(results=[value(qor, f"k{i}", i) for i in range(count)]).SerializeToString()
