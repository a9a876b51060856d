"""The "qor" wire schema between two implementations generated from the same
schema/qor.proto: protobuf-c (through tests/native/schema/qor_wire_tool) and
Google's protobuf for Python (build/schema/python/qor_pb2.py).

The samples below are the same messages that qor_samples.cpp packs; a change
to one side needs the same change on the other.
"""

import functools
import importlib
import struct
import subprocess
import sys

import pytest
from google.protobuf import descriptor_pb2, text_format

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
# The one NaN the client stores for a missing double. Its payload survives
# the default (upb) backend of Google's protobuf; the pure-Python backend
# would hand back a plain NaN.
MISSING_DOUBLE = struct.unpack("<d", struct.pack("<Q", 0xFFFFD10000000000))[0]


@pytest.fixture(scope="module")
def qor(build_dir):
    where = build_dir / "schema" / "python"
    if not (where / "qor_pb2.py").is_file():
        pytest.fail(f"{where / 'qor_pb2.py'} is missing: build the project first")
    sys.path.insert(0, str(where))
    return importlib.import_module("qor_pb2")


@pytest.fixture(scope="module")
def wire_tool(build_dir):
    tool = build_dir / "tests" / "native" / "schema" / "qor_wire_tool"
    if not tool.is_file():
        pytest.fail(f"{tool} is missing: build the project first")

    def run(*args, data=b""):
        done = subprocess.run([str(tool), *args], input=data, capture_output=True, timeout=60)
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        return done.stdout

    return run


def message_class(qor, name):
    """The class of a message given by its name inside the package ("DebugInfo.TracebackElement")."""
    return functools.reduce(getattr, name.split("."), qor)


# ---------------------------------------------------------------------------
# The text form that qor_wire_tool writes (qor_text_dump.h), made from a
# message decoded or built in Python.
# ---------------------------------------------------------------------------


def quoted(data: bytes) -> str:
    return '"' + "".join(
        chr(b) if 0x20 <= b <= 0x7E and b not in b'"\\' else f"\\x{b:02x}" for b in data
    ) + '"'


def scalar_text(field, value) -> str:
    if field.type == field.TYPE_DOUBLE:
        return "0x%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]
    if field.type == field.TYPE_BOOL:
        return "true" if value else "false"
    if field.type == field.TYPE_ENUM:
        named = field.enum_type.values_by_number.get(value)
        return named.name if named else str(value)
    if field.type == field.TYPE_STRING:
        return quoted(value.encode("utf-8"))
    if field.type == field.TYPE_BYTES:
        return quoted(value)
    return str(value)


def dump(message, prefix=""):
    lines = []
    for field, value in message.ListFields():
        path = prefix + field.name
        if field.label == field.LABEL_REPEATED:
            elements = [(f"{path}[{i}]", element) for i, element in enumerate(value)]
        else:
            elements = [(path, value)]
        for element_path, element in elements:
            if field.type == field.TYPE_MESSAGE:
                lines.append(f"{element_path} message")
                lines += dump(element, element_path + ".")
            else:
                lines.append(f"{element_path} {scalar_text(field, element)}")
    return lines


# ---------------------------------------------------------------------------
# The samples, as Google's protobuf builds them.
# ---------------------------------------------------------------------------


def request_sample(qor):
    V = qor.Value
    return qor.Request(
        action_name="tables.fetch_rows",
        parameters=[
            V(type=V.INT32, key="limit", int64_value=-7),
            V(
                type=V.VALUE_LIST,
                key="options",
                value_list_values=[
                    V(type=V.STRING, key="mode", string_value="fast \u00fc"),
                    V(type=V.BLOB, key="raw", blob_value=b"\x00\x01\x00\xff"),
                ],
                value_list_type=V.STRING,
            ),
            V(type=V.INT64, key="", int64_value=INT64_MIN),
        ],
        log_level=qor.LOG_WARN,
        session_id="s-01",
        sequence_number=42,
        timestamp=-1,
    )


def response_sample(qor):
    V, M = qor.Value, qor.Metric
    Frame = qor.DebugInfo.TracebackElement
    return qor.Response(
        disposition=qor.Disposition(
            severity=qor.Disposition.ERROR,
            reason=qor.Disposition.SESSION_RETRY,
            formatted_status="ERROR: try again",
            debug_info_OBSOLETE=qor.DebugInfo(
                causes=["disk full", "quota reached"],
                stack_trace=[
                    Frame(
                        function_name="run",
                        offset=2**64 - 1,
                        extension_name="zrwyl",
                        location=Frame.SourceLocation(
                            line_number=12,
                            source_file="job.src",
                            source_code="x = 1;",
                            starting_column=0,
                            ending_column=6,
                        ),
                        original_location=Frame.SourceLocation(line_number=-1),
                    ),
                    Frame(function_name="main"),
                ],
            ),
            debug_info="at line 12",
            status_code=0x803FC002 - 2**32,
        ),
        results=[
            V(
                type=V.TABLE,
                key="t",
                table_value=qor.Table(
                    name="sales",
                    columns=[qor.Column(name="id", type=qor.Column.INT32)],
                    rows=[b"\x01\x00\x00\x00"],
                ),
            ),
            V(
                type=V.ITEMS,
                key="i",
                items_value=qor.Items(zroskal_blob=b"\x00items\x00"),
                items_external_value_DEPRECATED=1007,
            ),
            V(type=V.DATE, key="d", int64_value=-(2**31)),
            V(type=V.DOUBLE, key="x", double_value=-0.0, table_external_value_DEPRECATED=-1006),
            V(type=V.BOOLEAN, key="b", int64_value=1),
        ],
        log_messages=[
            qor.LogMessage(level=qor.LOG_INFO, text="hello"),
            qor.LogMessage(level=qor.LOG_FATAL, text=""),
            qor.LogMessage(text="no level"),
        ],
        performance=qor.Performance(
            elapsed_time=1.5,
            cpu_time=0.25,
            system_time=1e-300,
            current_memory=4,
            max_memory=5,
            total_nodes=6,
            total_cores=7,
            cpu_user_time=8.5,
            cpu_system_time=9.5,
            system_total_memory=2**40,
            system_nodes=11,
            system_cores=12,
            memory=13,
            memory_os=14,
            memory_system=15,
            memory_quota=-1,
            data_movement_time=17,
            data_movement_bytes=18,
            rows_read=19,
            rows_written=INT64_MAX,
            extended_metrics=[
                M(
                    type=M.LIST,
                    key="io",
                    list_of_metrics=[
                        M(type=M.BYTES, key="read", int64_metric=-1),
                        M(type=M.TIME, key="wait", double_metric=0.125),
                        M(type=M.TEXT, key="note", string_metric="ok"),
                    ],
                ),
                M(type=M.ORDINAL, key="n", int64_metric=3),
            ],
        ),
        description="done",
        session_id="s-01",
        sequence_number=43,
        requestnumber_OBSOLETE=7,
        updateflags=0xFF,
    )


def table_sample(qor):
    C = qor.Column
    return qor.Table(
        name="sales",
        title="Sales by region",
        label="",
        row_size=24,
        columns=[
            C(name="id", label="Id", user_flags=1, user_value=-1, type=C.INT32, width=4,
              vector_length=1, max_written=4, offset=0, format="F8."),
            C(name="amount", type=C.DOUBLE, width=8, offset=8),
            C(name="big", type=C.INT64, width=8, offset=16),
            C(name="code", type=C.CHAR, width=3, vector_length=2),
            C(name="note", type=C.VARCHAR, format="$"),
        ],
        user_flags=0,
        user_value=9,
        rows=[b"\x01\x00\x00\x00abc", b"", b"\x00\x00\x00\x00"],
        data=[
            qor.Cell(int64_value=INT64_MIN),
            qor.Cell(int64_value=INT64_MAX),
            qor.Cell(double_value=MISSING_DOUBLE),
            qor.Cell(string_value="x"),
            qor.Cell(),
        ],
        zrwyl_blob=b"\x00wyl",
        zrquefa_blob=b"",
    )


def ident_sample(qor):
    return qor.IdentExchange(
        disposition=qor.Disposition(severity=qor.Disposition.NORMAL, reason=qor.Disposition.OK),
        type=qor.IdentTokenOAuth,
        userid="alice",
        password="pw",
        uuid="123e4567-e89b-12d3-a456-426614174000",
        connectionid=2**33,
        username="Alice",
        domain="CORP",
        token=b"\x00tok\x00",
        isanonymous=True,
        locale="en_US",
        gmtoffset=-18000,
        backupController="ctl2.example",
        number_of_nodes=3,
        product_id=15,
        client_protocol_version=2,
        client_release_id=-1,
        client_user_agent="mivo/1.0",
        client_versionlong="V.04.00",
        controllerHost="ctl1.example",
    )


def zeros_sample(qor):
    V = qor.Value
    return V(type=V.NIL, key="", int64_value=0, double_value=0.0, string_value="",
             blob_value=b"", value_list_type=V.NIL)


SAMPLES = {
    "request": request_sample,
    "response": response_sample,
    "table": table_sample,
    "ident": ident_sample,
    "zeros": zeros_sample,
}


def test_both_sides_know_the_same_samples(qor, wire_tool):
    listed = dict(line.split() for line in wire_tool("samples").decode().splitlines())
    assert listed == {name: build(qor).DESCRIPTOR.full_name for name, build in SAMPLES.items()}


@pytest.mark.parametrize("name", SAMPLES)
def test_protobuf_c_packs_python_reads(qor, wire_tool, name):
    expected = SAMPLES[name](qor)
    parsed = type(expected).FromString(wire_tool("pack", name))
    # The text form shows a mismatch field by field (and any field the
    # schema lacks); the bytes catch what the text hides, such as -0.0 and
    # the payload of a NaN.
    assert text_format.MessageToString(parsed, print_unknown_fields=True) == text_format.MessageToString(
        expected
    )
    assert parsed.SerializeToString(deterministic=True) == expected.SerializeToString(deterministic=True)


@pytest.mark.parametrize("name", SAMPLES)
def test_python_packs_protobuf_c_reads(qor, wire_tool, name):
    message = SAMPLES[name](qor)
    read = wire_tool("unpack", message.DESCRIPTOR.full_name, data=message.SerializeToString())
    assert read.decode().splitlines() == dump(message)


# Encodings written out by hand from the field numbers and types of the
# schema, so that a wrong number or type in qor.proto shows even though both
# generated sides would agree with each other.
HAND_ENCODED = [
    ("Value", {"int64_value": -1}, "18 01"),  # sint64 is zigzag-encoded
    ("Value", {"int64_value": 1}, "18 02"),
    ("Cell", {"int64_value": -2}, "18 03"),
    ("Metric", {"int64_metric": -3}, "18 05"),
    ("Request", {"timestamp": -1}, "58 ff ff ff ff ff ff ff ff ff 01"),  # plain int64
    ("Disposition", {"status_code": -1}, "30 ff ff ff ff ff ff ff ff ff 01"),  # int32 sign-extends
    ("DebugInfo.TracebackElement", {"offset": 2**64 - 1}, "10 ff ff ff ff ff ff ff ff ff 01"),
    ("Performance", {"elapsed_time": 1.0}, "09 00 00 00 00 00 00 f0 3f"),
    ("IdentExchange", {"isanonymous": True}, "50 01"),
    ("IdentExchange", {"controllerHost": "h"}, "a2 01 01 68"),
    ("Response", {"updateflags": 255}, "60 ff 01"),
    ("Value", {"type": 11}, "08 0b"),
    ("Value", {"table_external_value_DEPRECATED": 1}, "f0 3e 01"),
    ("Value", {"items_external_value_DEPRECATED": 1007}, "f8 3e ef 07"),
    ("Value", {"value_list_type": 16}, "90 3f 10"),
    ("Table", {"zrwyl_blob": b"\x00"}, "ca 3e 01 00"),
    ("Table", {"zrquefa_blob": b""}, "d2 3e 00"),
    ("Table", {"rows": [b"a", b""]}, "4a 01 61 4a 00"),
    ("Items", {"zroskal_blob": b"a\x00"}, "ca 3e 02 61 00"),
]


@pytest.mark.parametrize(
    "name,fields,wire", HAND_ENCODED, ids=[f"{name}.{next(iter(fields))}" for name, fields, _ in HAND_ENCODED]
)
def test_hand_encoded_wire_form(qor, wire_tool, name, fields, wire):
    message = message_class(qor, name)(**fields)
    assert message.SerializeToString() == bytes.fromhex(wire)
    read = wire_tool("unpack", message.DESCRIPTOR.full_name, data=bytes.fromhex(wire))
    assert read.decode().splitlines() == dump(message)


def test_schema_shape(qor):
    schema = descriptor_pb2.FileDescriptorProto.FromString(qor.DESCRIPTOR.serialized_pb)
    assert schema.package == "qor"
    assert schema.syntax in ("", "proto2")

    messages, enums = [], [f"qor.{e.name}" for e in schema.enum_type]

    def walk(message, scope):
        full = f"{scope}.{message.name}"
        messages.append(full)
        enums.extend(f"{full}.{e.name}" for e in message.enum_type)
        for field in message.field:
            assert field.label in (field.LABEL_OPTIONAL, field.LABEL_REPEATED), (full, field.name)
            assert not field.HasField("default_value"), (full, field.name)
            assert not field.options.HasField("packed"), (full, field.name)
        for nested in message.nested_type:
            walk(nested, full)

    for message in schema.message_type:
        walk(message, "qor")

    assert sorted(messages) == sorted(
        f"qor.{name}"
        for name in (
            "Request", "Response", "Value", "Metric", "Performance", "Table", "Column", "Cell",
            "LogMessage", "Items", "IdentExchange", "Disposition", "DebugInfo",
            "DebugInfo.TracebackElement", "DebugInfo.TracebackElement.SourceLocation",
        )
    )
    assert sorted(enums) == sorted(
        f"qor.{name}"
        for name in (
            "IdentProvType", "LogLevel", "Value.Type", "Metric.Unit", "Column.Type",
            "Disposition.Severity", "Disposition.Reason",
        )
    )
