"""The development kernel's client transport "zrpob" against the real test server.

The transport is driven through ctypes over build/zr/zrvu.dll, the way the
client layer drives it: the kernel booted through zrBoot6, the extensions
loaded through the kernel table, and every operation called through its
slot with the records of the interface, all laid out as kernel/zr_abi.h
lays them out.
"""

import base64
import ctypes
import hashlib
import socket
import struct
from ctypes import (CFUNCTYPE, POINTER, byref, c_char_p, c_int32, c_int64, c_uint8, c_uint16, c_uint32, c_uint64,
                    c_void_p)

import pytest

import kernel_abi as abi
from kernel_abi import (QORConnectOptions, QORDecodedRequest, QORDecodedResponse, QORDispositionRecord,
                        QORLogMessageRecord, QORRequestBlock, QORValueRecord, ZRBootBlock, ZREventDescriptor,
                        ZRExtension, ZRHasmet, ZRHndl, ZRPobConnection, ZRPobExtension, ZRPool,
                        ZRPoolDescriptor, ZRWaitService, entry, structure)

LOCALE_REFUSED = abi.ZR_LOCALE_REFUSED
STOP_ACTION = abi.ZRPOB_CONTROL_STOP_ACTION
MESSAGE_READY = abi.ZRPOB_FLAG_MESSAGE_READY
TYPE_NIL, TYPE_INT32, TYPE_INT64, TYPE_DOUBLE, TYPE_STRING, TYPE_BOOLEAN = (
    abi.QOR_TYPE_NIL, abi.QOR_TYPE_INT32, abi.QOR_TYPE_INT64, abi.QOR_TYPE_DOUBLE, abi.QOR_TYPE_STRING,
    abi.QOR_TYPE_BOOLEAN)
TYPE_LIST, TYPE_BLOB, TYPE_DATE, TYPE_TIME, TYPE_DATETIME = (
    abi.QOR_TYPE_LIST, abi.QOR_TYPE_BLOB, abi.QOR_TYPE_DATE, abi.QOR_TYPE_TIME, abi.QOR_TYPE_DATETIME)

ConnectOptions = structure(QORConnectOptions, hosts=POINTER(c_char_p), hostCount=c_uint32, username=c_char_p,
                           password=c_char_p, port=c_uint32, session=c_char_p, locale=c_char_p, nworkers=c_int64,
                           authinfo=POINTER(c_char_p), authinfoCount=c_uint32)
ValueRecord = structure(QORValueRecord, type=c_int32, key=c_char_p, value=c_uint64, count=c_int64)
RequestBlock = structure(QORRequestBlock, actionName=c_char_p, itemCount=c_int64,
                         items=POINTER(POINTER(ValueRecord)))
# The client lays out 40 bytes.
Disposition = structure(QORDispositionRecord, size=40, severity=c_int32, reason=c_int32, formattedStatus=c_char_p,
                        debugInfo=c_char_p, statusCode=c_int32)
LogMessage = structure(QORLogMessageRecord, level=c_int32, text=c_char_p)
DecodedResponse = structure(QORDecodedResponse, disposition=POINTER(Disposition), resultCount=c_int64,
                            results=POINTER(POINTER(ValueRecord)), logMessageCount=c_int64,
                            logMessages=POINTER(POINTER(LogMessage)), performance=c_void_p, updateFlags=c_int64)
DecodedRequest = structure(QORDecodedRequest, actionName=c_char_p, parameterCount=c_int64,
                           parameters=POINTER(POINTER(ValueRecord)))


def wide(text: str):
    units = text.encode("utf-16-le")
    return (c_uint16 * (len(units) // 2 + 1))(*struct.unpack(f"<{len(units) // 2}H", units)), len(units) // 2


class Kernel:
    """The development kernel, booted the way the module boots it."""

    def __init__(self, path) -> None:
        self.library = ctypes.CDLL(str(path))
        boot = self.library.zrBoot6
        boot.restype = c_void_p
        boot.argtypes = [c_int32, c_void_p, c_char_p, POINTER(c_uint64), c_void_p, c_void_p, c_void_p, c_int32]
        self._install = CFUNCTYPE(c_int32, c_void_p)(lambda table: 0)
        block = (c_uint8 * ZRBootBlock.SIZE)()
        c_void_p.from_buffer(block, ZRBootBlock.libraryHandle.offset).value = self.library._handle
        error = ctypes.create_string_buffer(256)
        length = c_uint64(len(error))
        options = (c_char_p * 2)(b"delaylaunch", b"noauth")
        self.table = boot(0, None, error, byref(length), ctypes.addressof(block),
                          ctypes.cast(self._install, c_void_p), ctypes.addressof(options), 2)
        assert self.table, error.value

    def load(self, name: str) -> int:
        units, count = wide(name)
        extension = entry(self.table, ZRHndl.loadExtension, c_void_p, c_void_p, c_void_p, c_uint64, c_void_p)(
            self.table, ctypes.addressof(units), count, None)
        assert extension, name
        return extension

    def release(self, obj: int) -> None:
        """Releases an object through its slot 2, as every object has it."""
        entry(obj, ZRExtension.release, None, c_void_p)(obj)

    def pool(self) -> int:
        descriptor = (c_uint8 * ZRPoolDescriptor.SIZE)()
        return entry(self.table, ZRHndl.createPool, c_void_p, c_void_p, c_void_p, c_void_p, c_char_p)(
            self.table, ctypes.addressof(descriptor), None, b"transport test pool")

    def destroy_pool(self, pool: int) -> None:
        entry(pool, ZRPool.destroy, None, c_void_p)(pool)

    def event(self) -> int:
        descriptor = (c_uint8 * ZREventDescriptor.SIZE)()
        return entry(self.table, ZRHndl.createEvent, c_void_p, c_void_p, c_void_p, c_void_p, c_char_p)(
            self.table, ctypes.addressof(descriptor), None, b"QOR Response Event")

    def wait_for(self, event: int, timeout_ms: int) -> int:
        handles = (c_void_p * 1)(event)
        service = entry(self.table, ZRHndl.getService, c_void_p, c_void_p, c_int32, c_void_p, c_int32)(
            self.table, 1, ctypes.addressof(handles), 0)
        return entry(service, ZRWaitService.wait, c_uint32, c_void_p, c_int32, c_void_p, c_int32, c_uint8, c_int32)(
            service, 1, ctypes.addressof(handles), 0, 0, timeout_ms)

    def free_memory(self, block: int) -> None:
        entry(self.table, ZRHndl.freeMemory, None, c_void_p)(block)

    def encode_password(self, password: bytes) -> bytes:
        hasmet = self.load("zrhasmet")
        try:
            text, length = c_void_p(), c_uint64()
            status = entry(hasmet, ZRHasmet.encodePassword, c_uint32, c_void_p, c_char_p, c_uint64, c_void_p,
                           c_void_p, c_int32, c_void_p)(hasmet, password, len(password), ctypes.addressof(text),
                                                        ctypes.addressof(length), abi.ZRHASMET_MODE_ENCODE, None)
            assert status == 0
            encoded = ctypes.string_at(text.value, length.value)
            self.free_memory(text.value)
            return encoded
        finally:
            self.release(hasmet)


class Values:
    """Value records built from (type, key, value) tuples; a list's value is a list of tuples."""

    def __init__(self) -> None:
        self._kept = []

    def records(self, items):
        array = (POINTER(ValueRecord) * max(len(items), 1))()
        for i, (type_, key, value) in enumerate(items):
            record = ValueRecord(type=type_, key=key)
            if type_ in (TYPE_INT32, TYPE_INT64, TYPE_BOOLEAN, TYPE_DATE, TYPE_TIME, TYPE_DATETIME):
                record.value = value & 0xFFFFFFFFFFFFFFFF
            elif type_ == TYPE_DOUBLE:
                record.value = struct.unpack("<Q", struct.pack("<d", value))[0]
            elif type_ in (TYPE_STRING, TYPE_BLOB):
                data = ctypes.create_string_buffer(value, len(value) + 1)
                self._kept.append(data)
                record.value = ctypes.addressof(data)
                record.count = len(value)
            elif type_ == TYPE_LIST:
                children = self.records(value)
                record.value = ctypes.addressof(children)
                record.count = len(value)
            self._kept.append(record)
            array[i] = ctypes.pointer(record)
        self._kept.append(array)
        return array


def read_values(pointers, count):
    values = []
    for i in range(count):
        record = pointers[i].contents
        key = record.key.decode() if record.key is not None else None
        if record.type in (TYPE_INT32, TYPE_BOOLEAN, TYPE_DATE):
            value = struct.unpack("<i", struct.pack("<I", record.value & 0xFFFFFFFF))[0]
        elif record.type in (TYPE_INT64, TYPE_TIME, TYPE_DATETIME):
            value = struct.unpack("<q", struct.pack("<Q", record.value))[0]
        elif record.type == TYPE_DOUBLE:
            value = struct.unpack("<d", struct.pack("<Q", record.value))[0]
        elif record.type == TYPE_STRING:
            value = ctypes.string_at(record.value)
        elif record.type == TYPE_BLOB:
            value = ctypes.string_at(record.value, record.count)
        elif record.type == TYPE_LIST:
            value = read_values(ctypes.cast(record.value, POINTER(POINTER(ValueRecord))), record.count)
        else:
            value = None
        values.append((record.type, key, value))
    return values


class Transport:
    """One ZRPobConnection with its operations, and a pool for what it hands back."""

    def __init__(self, kernel: Kernel) -> None:
        self.kernel = kernel
        self.extension = kernel.load("zrpob")
        descriptor = (c_uint8 * ZRPoolDescriptor.SIZE)()
        self.obj = entry(self.extension, ZRPobExtension.createConnection, c_void_p, c_void_p, c_void_p, c_void_p,
                         c_char_p)(self.extension, ctypes.addressof(descriptor), None, b"mivo")
        assert self.obj
        self.pool = kernel.pool()
        self.values = Values()

    def disconnect(self) -> int:
        return self._call(ZRPobConnection.disconnect, c_uint32)

    def close(self) -> None:
        if self.is_connected():
            assert self.disconnect() == 0
        self.kernel.release(self.obj)
        self.kernel.destroy_pool(self.pool)
        self.kernel.release(self.extension)

    def _call(self, member, restype, *args):
        argtypes = [c_void_p] + [type(a) if isinstance(a, ctypes._SimpleCData) else c_void_p for a in args]
        return entry(self.obj, member, restype, *argtypes)(self.obj, *args)

    def connect(self, host, port, user=None, password=None, locale=None, session=None, nworkers=0,
                authinfo=None) -> int:
        hosts = (c_char_p * 1)(host.encode())
        options = ConnectOptions(hosts=hosts, hostCount=1, port=port, username=user, password=password,
                                 locale=locale, session=session, nworkers=nworkers)
        if authinfo:
            entries = (c_char_p * len(authinfo))(*authinfo)
            options.authinfo, options.authinfoCount = entries, len(authinfo)
        return self._call(ZRPobConnection.connect, c_uint32, ctypes.addressof(options))

    def is_connected(self) -> bool:
        return self._call(ZRPobConnection.isConnected, c_int32) != 0

    def session(self) -> str:
        return self._call(ZRPobConnection.getSession, c_char_p).decode()

    def username(self) -> str:
        return self._call(ZRPobConnection.getUsername, c_char_p).decode()

    def flags(self) -> int:
        return c_uint32.from_address(self.obj + ZRPobConnection.flags.offset).value

    def control(self, command: int) -> int:
        return entry(self.obj, ZRPobConnection.control, c_uint32, c_void_p, c_int32, *[c_uint64] * 6, c_void_p)(
            self.obj, command, 0, 0, 0, 0, 0, 0, None)

    def send_request(self, action: bytes, items=()) -> int:
        block = RequestBlock(actionName=action, itemCount=len(items), items=self.values.records(list(items)))
        return self._call(ZRPobConnection.sendRequest, c_uint32, ctypes.addressof(block), c_int32(2), c_int32(0))

    def read_reply(self):
        """(status, response or None)."""
        reply = POINTER(DecodedResponse)()
        status = self._call(ZRPobConnection.readReply, c_uint32, c_void_p(self.pool), ctypes.addressof(reply),
                            c_int32(2), c_int32(0))
        return status, (reply.contents if reply else None)

    def wait_event(self, event: int) -> int:
        return self._call(ZRPobConnection.waitEvent, c_uint32, c_void_p(event))

    def receive_request(self):
        """(status, request or None, messages passed to the callback)."""
        passed = []

        @CFUNCTYPE(c_uint32, c_void_p, c_void_p, c_void_p, c_void_p)
        def callback(transport, pool, message, context):
            passed.append(message)
            return 0

        request = POINTER(DecodedRequest)()
        status = entry(self.obj, ZRPobConnection.receiveWithCallback, c_uint32, c_void_p, c_void_p, c_void_p,
                       c_int32, c_int32, c_void_p, c_void_p)(self.obj, self.pool, ctypes.addressof(request), 4, 0,
                                                            ctypes.cast(callback, c_void_p), None)
        return status, (request.contents if request else None), passed

    def send_data(self, items, final: bool) -> int:
        disposition = Disposition()
        response = DecodedResponse(resultCount=len(items), results=self.values.records(list(items)))
        if final:
            response.disposition = ctypes.pointer(disposition)
        return self._call(ZRPobConnection.sendData, c_uint32, ctypes.addressof(response), c_int32(4), c_int32(0))

    def final_reply(self, limit: int = 200):
        """The replies up to the one with a disposition: (log texts, final reply)."""
        logs = []
        for _ in range(limit):
            status, reply = self.read_reply()
            assert status == 0, hex(status)
            logs += [reply.logMessages[i].contents.text.decode() for i in range(reply.logMessageCount)]
            if reply.disposition:
                return logs, reply
        raise AssertionError("no final reply")


@pytest.fixture(scope="module")
def kernel(build_dir):
    return Kernel(build_dir / "zr" / "zrvu.dll")


@pytest.fixture
def transport(kernel):
    made = Transport(kernel)
    yield made
    made.close()


def login(transport, qor_server, **options) -> int:
    options.setdefault("user", qor_server.user.encode())
    options.setdefault("password", qor_server.password.encode())
    return transport.connect(qor_server.host, qor_server.port, **options)


def results_of(reply):
    return read_values(reply.results, reply.resultCount)


def test_login_gives_the_servers_session_and_user_and_carries_the_options(transport, qor_server):
    assert login(transport, qor_server, locale=b"de_CH", session=b"my-session", nworkers=3) == 0
    assert transport.is_connected()
    assert transport.session() == "my-session"
    assert transport.username() == qor_server.user
    assert transport.send_request(b"test.session") == 0
    _, reply = transport.final_reply()
    found = {key: value for _, key, value in results_of(reply)}
    assert found["session"] == b"my-session"
    assert found["user"] == qor_server.user.encode()
    assert found["locale"] == b"de_CH"
    assert found["nworkers"] == 3


def test_the_server_chooses_a_session_when_none_is_asked_for(transport, qor_server):
    assert login(transport, qor_server) == 0
    assert len(transport.session()) > 0


def test_an_encoded_password_from_zrhasmet_is_the_servers_form_and_logs_in(kernel, transport, qor_server):
    encoded = kernel.encode_password(qor_server.password.encode())
    digest = hashlib.sha256(b"qor-kiv002:" + qor_server.password.encode()).digest()
    assert encoded == b"{KIV002}" + base64.b64encode(digest)
    assert login(transport, qor_server, password=encoded) == 0


def test_authinfo_entries_log_in_without_a_password(transport, qor_server):
    entries = [b"user=" + qor_server.user.encode(), b"password=" + qor_server.password.encode(), b"realm=tests"]
    assert login(transport, qor_server, user=None, password=None, authinfo=entries) == 0
    assert transport.username() == qor_server.user


def test_a_refused_locale_gives_its_own_code(transport, qor_server):
    other = qor_server.start_other("--refuse-locale", "xx_XX")
    status = transport.connect(other.host, other.port, user=qor_server.user.encode(),
                               password=qor_server.password.encode(), locale=b"xx_XX")
    assert status == LOCALE_REFUSED
    assert not transport.is_connected()


def closed_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.parametrize("case", ["wrong password", "unknown user", "closed port"])
def test_refused_and_unreachable_logins_fail(transport, qor_server, case):
    if case == "closed port":
        status = transport.connect("127.0.0.1", closed_port(), user=b"tester", password=b"x")
    elif case == "unknown user":
        status = login(transport, qor_server, user=b"nobody")
    else:
        status = login(transport, qor_server, password=b"not the password")
    assert status not in (0, LOCALE_REFUSED)
    assert not transport.is_connected()


def test_echo_gives_back_every_value_type_and_nested_lists(transport, qor_server):
    assert login(transport, qor_server) == 0
    items = [
        (TYPE_NIL, b"nil", None),
        (TYPE_INT32, b"i32", -(2 ** 31)),
        (TYPE_INT64, b"i64", 2 ** 63 - 1),
        (TYPE_DOUBLE, b"dbl", -1.25e300),
        (TYPE_STRING, b"str", "gr\u00fc\u00dfe".encode()),
        (TYPE_BOOLEAN, b"bool", 1),
        (TYPE_BLOB, b"blob", b"\x00\xffbytes\x00"),
        (TYPE_DATE, b"date", -1),
        (TYPE_TIME, b"time", 43200000000),
        (TYPE_DATETIME, b"datetime", -(2 ** 63)),
        (TYPE_LIST, b"list", [(TYPE_INT64, None, 1), (TYPE_LIST, b"inner", [(TYPE_STRING, b"deep", b"x")]),
                               (TYPE_LIST, b"empty", [])]),
    ]
    assert transport.send_request(b"test.echo", items) == 0
    _, reply = transport.final_reply()
    assert reply.disposition.contents.severity == 0
    expected = [(t, k.decode() if k else None, v) for t, k, v in items]
    expected[-1] = (TYPE_LIST, "list", [(TYPE_INT64, None, 1), (TYPE_LIST, "inner", [(TYPE_STRING, "deep", b"x")]),
                                        (TYPE_LIST, "empty", [])])
    assert results_of(reply) == expected


def test_the_stop_command_ends_a_sleeping_action(transport, qor_server):
    assert login(transport, qor_server) == 0
    assert transport.send_request(b"test.sleep", [(TYPE_INT64, b"ms", 120000)]) == 0
    assert transport.control(STOP_ACTION) == 0
    _, reply = transport.final_reply()
    disposition = reply.disposition.contents
    assert (disposition.severity, disposition.reason) == (1, 6)
    assert disposition.formattedStatus == b"Action stopped"
    assert dict((k, v) for _, k, v in results_of(reply))["stopped"] == 1
    assert transport.is_connected()


def test_a_dropped_connection_ends_reading_and_leaves_the_transport_disconnected(transport, qor_server):
    assert login(transport, qor_server) == 0
    assert transport.send_request(b"test.drop", [(TYPE_INT64, b"messages", 2)]) == 0
    for number in (1, 2):
        status, reply = transport.read_reply()
        assert status == 0
        assert reply.logMessages[0].contents.text == f"Message {number} before the connection drops".encode()
        assert not reply.disposition
    status, reply = transport.read_reply()
    assert status != 0 and reply is None
    assert not transport.is_connected()


def test_the_response_event_signals_when_the_reply_is_there(kernel, transport, qor_server):
    assert login(transport, qor_server) == 0
    event = kernel.event()
    try:
        assert transport.wait_event(event) == 0
        assert transport.send_request(b"test.log", [(TYPE_STRING, b"info", b"one"), (TYPE_STRING, b"info", b"two"),
                                                    (TYPE_BOOLEAN, b"split", 1)]) == 0
        assert kernel.wait_for(event, 30000) == 0
        logs, _ = transport.final_reply()
        assert logs == ["one", "two"]
        assert not transport.flags() & MESSAGE_READY
        assert transport.control(STOP_ACTION) == 0   # nothing runs: the server ignores it
        assert transport.is_connected()
    finally:
        # As a connection does: the transport lets go of the event before
        # the event goes.
        transport.disconnect()
        kernel.release(event)


def test_a_data_request_is_answered_with_send_data(transport, qor_server):
    assert login(transport, qor_server) == 0
    assert transport.send_request(b"test.data", [(TYPE_LIST, b"parameters", [(TYPE_STRING, b"want", b"rows")])]) == 0
    status, request, passed = transport.receive_request()
    assert status == 0 and passed == []
    assert request.actionName == b"test.data"
    assert read_values(request.parameters, request.parameterCount) == [(TYPE_STRING, "want", b"rows")]
    answer = [(TYPE_INT64, b"nrecs", 0), (TYPE_BLOB, b"datablob", b"")]
    assert transport.send_data(answer, final=True) == 0
    _, reply = transport.final_reply()
    found = results_of(reply)
    assert found[0] == (TYPE_LIST, "answer", [(TYPE_INT64, "nrecs", 0), (TYPE_BLOB, "datablob", b"")])
    assert found[1] == (TYPE_BOOLEAN, "end", 1)
