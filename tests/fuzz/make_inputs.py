"""Writes the seed corpus of the fuzz targets (corpus/<target>/) and the
inputs that reproduce the faults found in bad input (regressions/<target>/).

The files are committed; run this again only to change them:

    .venv/bin/python tests/fuzz/make_inputs.py [--build BUILD_DIR]

It needs the generated qor_pb2 of a build tree (build/ unless told).
Inputs the schema's classes refuse to make (enumeration codes outside the
schema) are put together from raw fields, which a decoder merges into the
message in front of them.
"""

import argparse
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent))

from testserver import schema, table_sample  # noqa: E402

ZR_LOCALE_REFUSED = 0x803FE819


# --- raw protobuf fields -------------------------------------------------

def varint(value: int) -> bytes:
    value &= (1 << 64) - 1  # negative numbers as protobuf writes them
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def varint_field(number: int, value: int) -> bytes:
    return varint(number << 3) + varint(value)


def bytes_field(number: int, data: bytes) -> bytes:
    return varint(number << 3 | 2) + varint(len(data)) + data


# --- frames --------------------------------------------------------------

def frame(type_: int, tag: int, payload: bytes, flags: int = 0) -> bytes:
    return b"QORF" + struct.pack("<IIII", type_, tag, flags, len(payload)) + payload


# --- inputs ----------------------------------------------------------------

def login_answers(qor):
    accepted = qor.IdentExchange(uuid="session-1", username="tester", connectionid=7)
    accepted.disposition.severity = qor.Disposition.NORMAL
    refused = qor.IdentExchange()
    refused.disposition.severity = qor.Disposition.ERROR
    refused.disposition.reason = qor.Disposition.AUTHENTICATION
    refused.disposition.formatted_status = "bad password"
    locale = qor.IdentExchange()
    locale.disposition.severity = qor.Disposition.ERROR
    locale.disposition.status_code = ZR_LOCALE_REFUSED - (1 << 32)
    return {
        "accepted": accepted.SerializeToString(),
        "refused": refused.SerializeToString(),
        "locale-refused": locale.SerializeToString(),
        "no-disposition": qor.IdentExchange(uuid="s").SerializeToString(),
    }


def fill_values(qor, values, depth: int = 2) -> None:
    Value = qor.Value
    values.add(type=Value.INT32, key="i32", int64_value=-5)
    values.add(type=Value.INT64, key="i64", int64_value=1 << 40)
    values.add(type=Value.DOUBLE, key="dbl", double_value=2.5)
    values.add(type=Value.STRING, key="str", string_value="naïve text")
    values.add(type=Value.BOOLEAN, key="flag", int64_value=1)
    values.add(type=Value.BLOB, key="blob", blob_value=b"b\x00yte")
    values.add(type=Value.DATE, int64_value=20000)
    values.add(type=Value.TIME, int64_value=3_600_000_000)
    values.add(type=Value.DATETIME, int64_value=1_700_000_000_000)
    values.add(type=Value.NIL, key="nothing")
    values.add(type=Value.ITEMS, items_value=qor.Items(zroskal_blob=b"\x01\x02"))
    if depth > 0:
        inner = values.add(type=Value.VALUE_LIST, key="list")
        fill_values(qor, inner.value_list_values, depth - 1)


def payloads(qor):
    response = qor.Response(updateflags=3)
    response.disposition.severity = qor.Disposition.WARNING
    response.disposition.reason = qor.Disposition.OK
    response.disposition.formatted_status = "done, with a warning"
    response.disposition.debug_info = "debug"
    response.disposition.status_code = 12
    fill_values(qor, response.results)
    response.results.add(type=qor.Value.TABLE, key="table", table_value=table_sample.sample_table(qor))
    response.log_messages.add(level=qor.LOG_INFO, text="a log line")
    response.log_messages.add(level=qor.LOG_ERROR)
    response.performance.elapsed_time = 0.5
    response.performance.data_movement_time = 12
    response.performance.rows_read = 100

    request = qor.Request(action_name="table.fetch")
    fill_values(qor, request.parameters, depth=1)

    data_request = qor.Request(action_name="upload.data")
    data_request.parameters.add(type=qor.Value.INT64, key="bytes", int64_value=4096)

    return {
        "response-every-value": response.SerializeToString(),
        "response-final-only": qor.Response(disposition=qor.Disposition(severity=qor.Disposition.NORMAL))
        .SerializeToString(),
        "response-empty-table": qor.Response(results=[qor.Value(
            type=qor.Value.TABLE, table_value=table_sample.sample_table(qor, empty=True))]).SerializeToString(),
        "request-parameters": request.SerializeToString(),
        "request-data": data_request.SerializeToString(),
    }


def every_performance_field(performance) -> None:
    """Each field a value of its own, so that two fields read into each
    other's member show."""
    for number, field in enumerate(performance.DESCRIPTOR.fields, start=1):
        if field.name == "extended_metrics":
            continue
        if field.type == field.TYPE_DOUBLE:
            setattr(performance, field.name, number + 0.25)
        else:
            setattr(performance, field.name, number * 1_000_003 - (1 << 40) * (number % 2))


def without_stores(values) -> None:
    """Drops the item stores and tables, which the direct read leaves to the
    general path."""
    for i in reversed(range(len(values))):
        if values[i].HasField("items_value") or values[i].HasField("table_value"):
            del values[i]
        else:
            without_stores(values[i].value_list_values)


def direct_reads(qor):
    """Responses and requests that give every field the direct read takes,
    and some of what it leaves to the general path."""
    response = qor.Response(description="every field", session_id="s-1", sequence_number=9,
                            requestnumber_OBSOLETE=4, updateflags=0x85)
    response.disposition.severity = qor.Disposition.ERROR
    response.disposition.reason = qor.Disposition.SESSION_RETRY
    response.disposition.formatted_status = "the status"
    response.disposition.debug_info = "the debug info"
    response.disposition.status_code = -2143289341
    fill_values(qor, response.results)
    without_stores(response.results)
    response.results.add(type=qor.Value.STRING, key="long", string_value="x" * 20000)
    response.results.add(type=qor.Value.BLOB, key="long blob", blob_value=bytes(range(256)) * 80)
    response.results.add(type=qor.Value.INT64, key="retired fields", int64_value=-1,
                         table_external_value_DEPRECATED=3, items_external_value_DEPRECATED=4,
                         value_list_type=qor.Value.INT64)
    for level in range(7):
        response.log_messages.add(level=level, text=f"log line at level {level}")
    response.log_messages.add()
    every_performance_field(response.performance)

    request = qor.Request(action_name="every.field", log_level=qor.LOG_WARN, session_id="s-2",
                          sequence_number=11, timestamp=1_700_000_000)
    fill_values(qor, request.parameters)
    without_stores(request.parameters)

    with_table = qor.Response()
    with_table.results.add(type=qor.Value.TABLE, table_value=table_sample.sample_table(qor, empty=True))
    with_metrics = qor.Response()
    every_performance_field(with_metrics.performance)
    with_metrics.performance.extended_metrics.add(type=qor.Metric.BYTES, key="m", int64_metric=5)
    with_debug = qor.Response()
    with_debug.disposition.severity = qor.Disposition.WARNING
    with_debug.disposition.debug_info_OBSOLETE.causes.append("a cause")
    first = qor.Response()
    first.disposition.formatted_status = "first"
    second = qor.Response()
    second.disposition.status_code = 7

    return {
        "response-every-field": response.SerializeToString(),
        "request-every-field": request.SerializeToString(),
        "response-empty": b"",
        # The general path's: a table, extended metrics, the retired debug
        # message, a disposition given twice (merged).
        "response-table": with_table.SerializeToString(),
        "response-extended-metrics": with_metrics.SerializeToString(),
        "response-retired-debug-info": with_debug.SerializeToString(),
        "response-disposition-twice": first.SerializeToString() + second.SerializeToString(),
        # A value's fields given twice: the last of each counts.
        "response-value-fields-twice": response_with_raw_value(
            varint_field(1, 4) + bytes_field(5, b"first") + varint_field(1, 2) + varint_field(3, 9)
            + bytes_field(5, b"last") + varint_field(3, 10)),
    }


def small_table(qor):
    """One varchar and one varbinary column, vectors of two, and an attribute."""
    blob = table_sample.Blob()
    table = qor.Table(name="small", row_size=64)
    table.columns.add(name="v", type=qor.Column.VARCHAR, width=32, vector_length=2, offset=0)
    table.columns.add(name="b", width=32, vector_length=2, offset=32)
    blob.column_type(1, 7)
    blob.attribute(1, "unit", table_sample.ATTR_STRING, b"bytes")
    table.data.add(string_value="first  ")
    table.data.add(string_value="second")
    row = struct.pack("<QQQQ", 1, 0, 2, 0) + struct.pack("<QQQQ", blob.heap_bytes(b"\x00\x01"), 2, 0, 0)
    table.rows.append(row)
    table.zrwyl_blob = blob.build()
    return table


def tables(qor):
    return {
        "sample": table_sample.sample_table(qor).SerializeToString(),
        "empty": table_sample.sample_table(qor, empty=True).SerializeToString(),
        "varying-vectors": small_table(qor).SerializeToString(),
    }


def frames(qor):
    login = login_answers(qor)["accepted"]
    reply = payloads(qor)["response-final-only"]
    request = payloads(qor)["request-data"]
    stream = frame(2, 4, request) + frame(3, 2, reply) + frame(3, 100, b"", flags=1)
    return {
        # Byte 0: bytes per read (0: as many as a read asks for).
        "login-at-once": b"\x00" + frame(1, 1, login),
        "three-frames-by-7": b"\x07" + stream,
        "three-frames-by-1": b"\x01" + stream,
        "bad-magic-after-a-frame": b"\x00" + frame(3, 2, reply) + b"QORX" + bytes(16),
        "length-over-the-limit": b"\x05" + b"QORF" + struct.pack("<IIII", 3, 2, 0, (16 << 20) + 1),
    }


# --- reproducers -------------------------------------------------------------

def table_with_raw_column(qor, column_fields: bytes) -> bytes:
    table = qor.Table(name="t", row_size=8)
    table.rows.append(bytes(8))
    return table.SerializeToString() + bytes_field(6, varint_field(6, 4) + varint_field(9, 0) + column_fields)


def overlapping_varchar_cells(qor) -> bytes:
    # Column "b" starts in the middle of column "a": b's number is a's length
    # slot, so opening "a" first leaves a's length where b finds a number.
    table = qor.Table(name="overlap", row_size=32)
    table.columns.add(name="a", type=qor.Column.VARCHAR, width=16, offset=0)
    table.columns.add(name="b", type=qor.Column.VARCHAR, width=16, offset=8)
    table.data.add(string_value="x")
    table.data.add(string_value="y")
    table.rows.append(struct.pack("<QQQQ", 1, 0, 0, 0))
    table.rows.append(struct.pack("<QQQQ", 2, 0, 0, 0))
    return table.SerializeToString()


def overlapping_varbinary_cells(qor) -> bytes:
    blob = table_sample.Blob()
    table = qor.Table(name="overlap", row_size=24)
    table.columns.add(name="a", type=qor.Column.VARCHAR, width=16, offset=0)
    table.columns.add(name="b", width=16, offset=8)
    blob.column_type(1, 7)
    blob.heap_bytes(b"heap bytes")
    table.data.add(string_value="text")
    table.rows.append(struct.pack("<QQQ", 1, 0, 0))
    table.zrwyl_blob = blob.build()
    return table.SerializeToString()


def response_with_raw_value(value_fields: bytes) -> bytes:
    return bytes_field(2, value_fields)


def regressions(qor):
    return {
        "table_reader": {
            "varchar-cells-overlap": overlapping_varchar_cells(qor),
            "varbinary-cell-overlaps-varchar": overlapping_varbinary_cells(qor),
            "column-type-minus-one": table_with_raw_column(qor, varint_field(5, -1)),
            "column-type-2-to-the-31": table_with_raw_column(qor, varint_field(5, 1 << 31)),
        },
        "payload": {
            "value-type-minus-one": response_with_raw_value(varint_field(1, -1)),
            "value-type-2-to-the-31": response_with_raw_value(varint_field(1, 1 << 31)),
            "disposition-severity-minus-one": bytes_field(1, varint_field(1, -1)),
            "disposition-reason-minus-one": bytes_field(1, varint_field(2, -1)),
            "log-level-minus-one": bytes_field(3, varint_field(1, -1)),
            "disposition-after-a-field-number-of-32-bits": bytes_field(0xFFFFFFFE, b"") + bytes_field(1, b""),
        },
        "login": {
            "disposition-severity-minus-one": bytes_field(1, varint_field(1, -1)),
        },
    }


def write(folder: pathlib.Path, files: dict) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="the build tree whose qor_pb2 to use (default: build/)")
    args = parser.parse_args()
    qor = schema.load_schema(args.build)
    write(HERE / "corpus" / "frame", frames(qor))
    write(HERE / "corpus" / "payload", payloads(qor))
    write(HERE / "corpus" / "login", login_answers(qor))
    write(HERE / "corpus" / "table_reader", tables(qor))
    write(HERE / "corpus" / "direct_read", direct_reads(qor))
    for target, files in regressions(qor).items():
        write(HERE / "regressions" / target, files)


if __name__ == "__main__":
    main()
