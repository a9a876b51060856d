"""Every copy of a password or an authinfo entry is overwritten before it is
given back: the binding's temporary copy, the password the connection keeps
(copied or replaced by the password service) and the authinfo entries.

Most checks watch the kernel from inside the process: a few slots of the
development kernel's table, and of the objects it hands out, are replaced
by recorders that look at a secret's bytes at the moment it is given back
and then call the kernel's own entry.  One looks at the whole process
instead: a child connects, destroys, and reads its own writable memory for
every form of the secret."""
import base64
import collections
import ctypes
import hashlib
import json
import os
import socket
import subprocess
import sys
import typing
import uuid

import pytest

import _py313mivo
from _py313mivo import MV_QORError
from kernel_abi import QORConnectOptions, ZRHasmet, ZRHndl, ZRPobConnection, ZRPobExtension, ZRPool

SLOT = ctypes.sizeof(ctypes.c_void_p)
KERNEL_LOAD_EXTENSION, KERNEL_CREATE_POOL, KERNEL_FREE_MEMORY = (ZRHndl.loadExtension, ZRHndl.createPool,
                                                                 ZRHndl.freeMemory)
POOL_DESTROY, HASMET_ENCODE = ZRPool.destroy, ZRHasmet.encodePassword
POB_CREATE_CONNECTION, TRANSPORT_CONNECT = ZRPobExtension.createConnection, ZRPobConnection.connect

LoadExtension = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_void_p)
CreatePool = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p)
FreeMemory = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
PoolDestroy = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
Encode = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint64,
                          ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_uint64), ctypes.c_int32,
                          ctypes.c_void_p)
CreateConnection = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                    ctypes.c_char_p)
Connect = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p)

# Recorders stay alive for the process: objects patched during a test may
# outlive it by a little.
_keep_alive = []


def slot(address: int, member) -> ctypes.c_void_p:
    """The slot of the table or object at `address` that holds `member`."""
    return ctypes.c_void_p.from_address(address + member.offset)


def patch(address: int, member, prototype, recorder):
    """Puts the recorder into the slot; gives the entry it replaced."""
    original = prototype(slot(address, member).value)
    hook = prototype(lambda *arguments: recorder(original, *arguments))
    _keep_alive.append(hook)
    slot(address, member).value = ctypes.cast(hook, ctypes.c_void_p).value
    return original


class SecretWatch:
    """Records each secret as it passes and what its bytes were when given back."""

    def __init__(self, kernel: int) -> None:
        self.kernel = kernel
        self.binding_copies = []     # (address, length) of the password handed to the password service
        self.plain_texts = []        # its bytes
        self.replacements = []       # (address, length) of the service's replacements
        self.connect_passwords = []  # the password pointer of each connect
        self.entries = []            # (address, length) of the authinfo entries of each connect
        self.freed = {}              # address -> bytes when given back through freeMemory
        self.at_pool_end = []        # the entries' bytes when a connection's pool was released
        self.loaded = []             # the extensions loaded, by name
        self._saved = []

    def __enter__(self):
        for member, prototype, recorder in [
            (KERNEL_LOAD_EXTENSION, LoadExtension, self._load_extension),
            (KERNEL_CREATE_POOL, CreatePool, self._create_pool),
            (KERNEL_FREE_MEMORY, FreeMemory, self._free_memory),
        ]:
            self._saved.append((member, slot(self.kernel, member).value))
            patch(self.kernel, member, prototype, recorder)
        return self

    def __exit__(self, *exc) -> None:
        for member, value in self._saved:
            slot(self.kernel, member).value = value

    def _watched(self):
        return self.replacements + [(address, length) for address, length in self.entries]

    def _load_extension(self, original, kernel, name, units, journal):
        extension = original(kernel, name, units, journal)
        which = ctypes.string_at(name, units * 2).decode("utf-16-le")
        self.loaded.append(which)
        if extension and which == "zrhasmet":
            patch(extension, HASMET_ENCODE, Encode, self._encode)
        elif extension and which == "zrpob":
            patch(extension, POB_CREATE_CONNECTION, CreateConnection, self._create_connection)
        return extension

    def _encode(self, original, service, password, length, encoded, encoded_length, mode, journal):
        self.binding_copies.append((password, length))
        self.plain_texts.append(ctypes.string_at(password, length))
        status = original(service, password, length, encoded, encoded_length, mode, journal)
        if status == 0 and encoded[0]:
            self.replacements.append((encoded[0], encoded_length[0]))
        return status

    def _create_connection(self, original, extension, descriptor, journal, name):
        transport = original(extension, descriptor, journal, name)
        if transport:
            patch(transport, TRANSPORT_CONNECT, Connect, self._connect)
        return transport

    def _connect(self, original, transport, options):
        self.connect_passwords.append(ctypes.c_void_p.from_address(options + QORConnectOptions.password.offset).value)
        array = ctypes.c_void_p.from_address(options + QORConnectOptions.authinfo.offset).value
        count = ctypes.c_uint32.from_address(options + QORConnectOptions.authinfoCount.offset).value
        for i in range(count):
            entry = ctypes.c_void_p.from_address(array + i * SLOT).value
            self.entries.append((entry, len(ctypes.string_at(entry))))
        return original(transport, options)

    def _create_pool(self, original, kernel, descriptor, parent, name):
        pool = original(kernel, descriptor, parent, name)
        if pool and name == b"QORConnection pool":
            patch(pool, POOL_DESTROY, PoolDestroy, self._pool_destroy)
        return pool

    def _pool_destroy(self, original, pool):
        self.at_pool_end.append([ctypes.string_at(address, length) for address, length in self.entries])
        original(pool)

    def _free_memory(self, original, block):
        for address, length in self._watched():
            if block == address:
                self.freed[address] = ctypes.string_at(address, length)
        # A password the connection copied into its pool comes back here too.
        if block and block in self.connect_passwords:
            self.freed[block] = ctypes.string_at(block)
        original(block)


@pytest.fixture
def watch():
    kernel = int(_py313mivo.InitializeZR(None))
    with SecretWatch(kernel) as recorder:
        yield recorder


def blanks(text: bytes) -> bool:
    return text == b" " * len(text) and len(text) > 0


def test_replacement_password_is_blanked_before_it_is_given_back(mivo_connect, watch):
    connection = mivo_connect()
    assert len(watch.replacements) == 1
    replacement, _ = watch.replacements[0]
    assert watch.connect_passwords == [replacement]
    connection.destroy()
    assert blanks(watch.freed[replacement])


def under_address_sanitizer() -> bool:
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()


@pytest.mark.skipif(under_address_sanitizer(), reason="reads the copy after the binding freed it")
def test_binding_copy_of_the_password_is_blanked(mivo_connect, qor_server, watch):
    # The copy is freed when the constructor returns; it is read right after.
    # Long enough that the allocator's own bookkeeping in a freed block
    # leaves most of the copy as it was left.
    password = "p" * 16 + uuid.uuid4().hex * 2
    with pytest.raises(SystemError):
        mivo_connect(password=password, error=MV_QORError(None))
    (copy, length), = watch.binding_copies
    assert length == len(password)
    assert password[16:].encode() not in ctypes.string_at(copy, length)


@pytest.mark.parametrize("text", ["\u0080\u07ff", "\u0800\ud7ff\ue000\uffff", "\U00010000\U0010ffff",
                                  "a\u00e9b\u20acc\U0001d11e"])
def test_password_that_is_not_ascii_reaches_the_service_as_utf8(mivo_connect, watch, text):
    # The binding encodes such a password itself (the first and last code
    # point of each length of sequence, and around the surrogates).
    password = f"{text}-{uuid.uuid4().hex}"
    with pytest.raises(SystemError):
        mivo_connect(password=password, error=MV_QORError(None))
    assert watch.plain_texts == [password.encode()]


@pytest.mark.parametrize("user", [None, ""])
def test_copied_password_is_blanked_also_when_the_connect_fails(mivo_connect, watch, user):
    # Without a user name the password is copied as it is, though the
    # password service is loaded; the server then refuses the anonymous
    # login and the half-made connection is ended.
    password = f"plain-{uuid.uuid4().hex}"
    with pytest.raises(SystemError):
        mivo_connect(user=user, password=password, error=MV_QORError(None))
    assert "zrhasmet" in watch.loaded and watch.binding_copies == []
    kept, = watch.connect_passwords
    assert blanks(watch.freed[kept]) and len(watch.freed[kept]) == len(password)


@pytest.mark.parametrize("accepted", [True, False])
def test_authinfo_entries_are_blanked_before_the_pool_goes(mivo_connect, qor_server, watch, accepted):
    secret = qor_server.password if accepted else f"s{uuid.uuid4().hex}"
    password = "authinfo={{user=" + qor_server.user + "}{password=" + secret + "}}"
    if accepted:
        mivo_connect(user=None, password=password).destroy()
    else:
        with pytest.raises(SystemError):
            mivo_connect(user=None, password=password, error=MV_QORError(None))
    assert watch.connect_passwords == [None]  # the entries stand in for the password
    assert len(watch.entries) == 2
    snapshot, = watch.at_pool_end
    assert all(blanks(entry) for entry in snapshot)


# ---------------------------------------------------------------------------
# Nothing of a secret left in the process once its connection is gone: a
# child process connects in one way, destroys, and then reads its own
# writable mappings for every form of the secret.  The vector registers count
# as memory: the dynamic linker's lazy binding saves them all onto the stack
# at the interpreter's next first call of a symbol, so the child saves them
# too, into buffers the scan reads, each time a call of the module returns.
# ---------------------------------------------------------------------------

# The child holds each secret only XOR-ed with this byte.  It unmasks a
# secret at the last moment into a buffer of its final size (a growing one
# would leave copies behind in what it gave back), and looks for the secrets
# through needles made the same way; the scan skips exactly the needles and
# its own read buffer, so that a hit is a copy the module (or the kernel)
# left behind.
MASK = 0x5A

SCAN_IN_CHILD = r"""
import ctypes, errno, gc, json, mmap, os, sys
from _py313mivo import MV_QORConnection, MV_QORError

MASK = %(mask)d
spec = json.loads(sys.stdin.read())


# The vector registers into memory, as the linker's trampoline saves them,
# and back: "mov eax, -1; mov edx, -1" (every state component), then
# "xsave64 [rdi]" or "xrstor64 [rdi]", then "ret"; where the processor has
# no XSAVE, "fxsave64 [rdi]" or "fxrstor64 [rdi]" (xmm0-15).
with open("/proc/cpuinfo") as cpuinfo:
    has_xsave = "xsave" in cpuinfo.read().split()
EVERY_COMPONENT = "b8ffffffff" "baffffffff"
SAVE, RESTORE = ((EVERY_COMPONENT + "480fae27c3", EVERY_COMPONENT + "480fae2fc3") if has_xsave
                 else ("480fae07c3", "480fae0fc3"))
code_page = mmap.mmap(-1, mmap.PAGESIZE, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
code_page.write(bytes.fromhex(SAVE).ljust(32, b"\xcc") + bytes.fromhex(RESTORE))
code_start = ctypes.addressof(ctypes.c_char.from_buffer(code_page))
save_into = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(code_start)
restore_from = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(code_start + 32)
# The areas are made beforehand, so that little runs between a call of the
# module and the save: beyond the largest XSAVE area, aligned to 64 bytes.
SAVE_AREA = 16384
save_buffers = [bytearray(SAVE_AREA + 64) for _ in range(6)]
save_areas = [base + (-base) %% 64 for base in
              (ctypes.addressof((ctypes.c_char * len(buffer)).from_buffer(buffer)) for buffer in save_buffers)]
saved_after = []  # the step after which each area was written


def save_registers(step):
    save_into(save_areas[len(saved_after)])
    saved_after.append(step)


# Before any secret is unmasked; the calls on the way to the code are bound
# by then, too.
save_registers("the start")


def module_call(step, call):
    # What the save after the call shows, the call left: the registers are
    # put back as they were at the start first, rid of whatever the child's
    # own work with the secrets (unmasking, scanning) left in them.
    restore_from(save_areas[0])
    try:
        return call()
    finally:
        save_registers(step)


def unmasked(masked_hex):
    masked = bytes.fromhex(masked_hex)
    out = bytearray(len(masked))
    for i, byte in enumerate(masked):
        out[i] = byte ^ MASK
    return out


def address_of(buffer):
    return ctypes.addressof((ctypes.c_char * len(buffer)).from_buffer(buffer))


# Where a compact str keeps its characters: after the header of an ASCII
# str, or the longer one of any other (both made here, so without a UTF-8 form).
ASCII_HEADER = sys.getsizeof("") - 1
COMPACT_HEADER = sys.getsizeof(chr(0xE9)) - 2


def wipe_str(text):
    # The caller's own str: its characters are overwritten in place before
    # it goes, since the interpreter gives a freed object back as it is.
    # What the module may not leave is anything else: a UTF-8 form kept in
    # the str would outlive this.
    widest = max(map(ord, text))
    kind = 1 if widest < 0x100 else 2 if widest < 0x10000 else 4
    header = ASCII_HEADER if widest < 0x80 else COMPACT_HEADER
    ctypes.memset(id(text) + header, 0, len(text) * kind)


def as_str(masked_hex):
    if masked_hex is None:
        return None
    raw = unmasked(masked_hex)
    text = raw.decode("utf-8")
    raw[:] = bytes(len(raw))
    return text


needles = [unmasked(masked) for masked in spec["needles"]]
CHUNK = 1 << 20
longest = max(len(needle) for needle in needles)
scan_buffer = bytearray(CHUNK + longest)
scan_view = memoryview(scan_buffer)
ZEROS = bytes(len(scan_buffer))
skipped = [(address_of(buffer), len(buffer)) for buffer in [scan_buffer, *needles]]


# Under AddressSanitizer the shadow of x86-64 (terabytes, mapped read-write)
# holds a state byte for every 8 bytes of memory, never the bytes themselves.
SANITIZER_SHADOW = (0x7FFF8000, 0x10007FFF8000)


def mappings():
    with open("/proc/self/maps") as maps:
        return maps.read().splitlines()


def mapped_to(address):
    # Where the mapping that holds the address ends now; the address itself
    # when none holds it.
    for line in mappings():
        start, end = (int(x, 16) for x in line.split()[0].split("-"))
        if start <= address < end:
            return end
    return address


def scan():
    # {needle index: [(address, mapping)]} for every copy outside the skipped buffers.
    regions = []
    lines = mappings()
    sanitized = any("libasan" in line for line in lines)
    for line in lines:
        fields = line.split()
        start, end = (int(x, 16) for x in fields[0].split("-"))
        if sanitized and SANITIZER_SHADOW[0] <= start and end <= SANITIZER_SHADOW[1]:
            continue
        if fields[1][0] == "r" and fields[1][1] == "w":
            regions.append((start, end, fields[5] if len(fields) > 5 else "[anon]"))
    found = {}
    with open("/proc/self/mem", "rb", buffering=0) as memory:
        for start, end, name in regions:
            position = start
            while position < end:
                wanted = min(CHUNK + longest, end - position)
                memory.seek(position)
                try:
                    got = memory.readinto(scan_view[:wanted])
                except OSError as error:
                    # Nothing could be read there: told apart below as any short read.
                    if error.errno != errno.EIO:
                        raise
                    got = 0
                if got < wanted:
                    # The process's own allocator gives memory back while
                    # the scan runs (the debug allocator's heap shrinks):
                    # such a mapping is read again, as far as it still goes.
                    # A mapping that still goes that far and reads short is
                    # a fault of the scan.
                    now_ends = mapped_to(position + got)
                    assert now_ends < position + wanted, (
                        f"read {got} of {wanted} bytes at {position:#x} ({name})")
                    end = now_ends
                    continue
                # Zeros, as most of what the sanitizer maps is, hold no text.
                if ZEROS.startswith(scan_view[:got]):
                    position += CHUNK
                    continue
                for index, needle in enumerate(needles):
                    at = scan_buffer.find(needle, 0, got)
                    while at >= 0:
                        address = position + at
                        if not any(base <= address < base + size for base, size in skipped):
                            found.setdefault(index, set()).add((address, name))
                        at = scan_buffer.find(needle, at + 1, got)
                position += CHUNK
    return {index: sorted(hits) for index, hits in found.items()}


user = as_str(spec["user"])
password = as_str(spec["password"])
report = {}
try:
    connection = module_call("the constructor", lambda: MV_QORConnection(spec["host"], spec["port"], user, password,
                                                                         spec["soptions"], MV_QORError(None)))
except (SystemError, TypeError):
    connection = None
# The str stays referenced until the scans are done, its characters wiped:
# what the conversion might have attached to it (a UTF-8 form) then shows.
wipe_str(password)
report["connected"] = connection is not None
if connection is not None:
    copy = module_call("copy()", connection.copy) if spec["copy"] else None
    report["while_connected"] = sorted(scan())
    if copy is not None:
        module_call("destroy() of the copy", copy.destroy)
    del copy
    if spec["destroy"]:
        module_call("destroy()", connection.destroy)
    else:
        # The last reference goes inside the call, to the deallocator.
        held = [connection]
        connection = None
        module_call("the deallocator", held.clear)
del connection
gc.collect()


def where(address, mapping):
    for step, area in zip(saved_after, save_areas):
        if area <= address < area + SAVE_AREA:
            return f"the vector registers after {step}"
    return mapping


report["after"] = {str(index): [[hex(address), where(address, name)] for address, name in hits]
                   for index, hits in scan().items()}
del password
print(json.dumps(report))
"""


def masked(text: str) -> str:
    return bytes(byte ^ MASK for byte in text.encode()).hex()


def encoded_password(password: str) -> str:
    digest = hashlib.sha256(b"qor-kiv002:" + password.encode()).digest()
    return "{KIV002}" + base64.b64encode(digest).decode()


PIECE = 8

# Long passwords, by length in characters.
LONG_LENGTHS = (2000, 70000)
KINDS = ("ascii", "not ascii")
# A server that lets logins without a user name in: such a connection keeps
# its password as it was given.
ANONYMOUS = "anonymous"


def repeated(unit: str, length: int) -> str:
    """`length` characters of `unit` over and over.  As the unit's length is a
    multiple of PIECE, the password's pieces are the unit's few, so that a
    copy of any part of a long password shows through a few needles."""
    assert len(unit) % PIECE == 0
    return (unit * (length // len(unit) + 1))[:length]


@pytest.fixture(scope="module")
def secret_server(qor_server):
    """Servers of their own whose users' passwords are made for this run, by
    kind (ASCII or not) and length (None: a short one): one server per kind,
    as a server's users travel in one environment string, which holds no
    more than 128 KiB; and one that lets anyone in without a user name."""
    passwords = {("ascii", None): f"pw-{uuid.uuid4().hex}",
                 ("not ascii", None): f"\u00e9\u20ac\U0001d11e-{uuid.uuid4().hex}"}
    for length in LONG_LENGTHS:
        passwords["ascii", length] = repeated(uuid.uuid4().hex, length)
        passwords["not ascii", length] = repeated(f"\u00e9\u20ac\U0001d11e-{uuid.uuid4().hex[:28]}", length)
    users = {(kind, length): f"secrets-{kind.replace(' ', '-')}" + ("" if length is None else f"-{length}")
             for kind, length in passwords}
    servers = {kind: qor_server.start_other(users=[(users[key], passwords[key]) for key in passwords
                                                   if key[0] == kind])
               for kind in KINDS}
    servers[ANONYMOUS] = qor_server.start_other("--allow-anonymous", users=[])
    return servers, users, passwords


@pytest.fixture(scope="module")
def closed_port():
    """A port of 127.0.0.1 where no server listens: bound, so that no other
    program takes it meanwhile, and never listening."""
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        yield holder.getsockname()[1]


def with_pieces(secrets: dict) -> dict:
    """The secrets, and pieces of the password and of the digest of its
    encoded form: a copy whose start was overwritten (a freed block that
    took a header) shows by its intact rest, as every run of 2 * PIECE - 1
    bytes of them holds a whole piece.  A piece that repeats is looked for
    once."""
    pieces = {}
    for name in ["password", "encoded password"]:
        text = secrets.get(name, "")
        start = len("{KIV002}") if name == "encoded password" else 0
        for at in range(start, len(text) - PIECE + 1, PIECE):
            pieces.setdefault(text[at:at + PIECE], f"{name}[{at}:{at + PIECE}]")
    return {**secrets, **{name: piece for piece, name in pieces.items()}}


# What the child does with a connection it made: destroy() it, copy() it
# and destroy() both, or let it go without destroy(), to its deallocator.
DESTROY, COPY, DROP = "destroy", "copy", "drop"


class Way(typing.NamedTuple):
    server: str | None     # a kind of password, or ANONYMOUS; None: a port where no server listens
    user: str | None
    password: str
    connects: bool
    then: str              # what the child does with the connection
    secrets: dict          # to look for, by name
    soptions: object = None


def secret_ways(users: dict, passwords: dict) -> dict:
    """Each way, by name."""
    user, password = users["ascii", None], passwords["ascii", None]
    wrong = f"wrong-{uuid.uuid4().hex}"
    authinfo = "authinfo={{user=" + user + "}{password=" + password + "}}"

    def plain(secret):
        return {"password": secret, "encoded password": encoded_password(secret)}

    ways = {
        "plain with a user": Way("ascii", user, password, True, DESTROY, plain(password)),
        "already encoded": Way("ascii", user, encoded_password(password), True, DESTROY, plain(password)),
        "inside authinfo": Way("ascii", None, authinfo, True, DESTROY,
                               {"authinfo": authinfo, "user token": "user=" + user,
                                "password token": "password=" + password, "password": password}),
        "wrong password": Way("ascii", user, wrong, False, DESTROY, plain(wrong)),
        "no user name": Way("ascii", None, password, False, DESTROY, plain(password)),
        "copy of the connection": Way("ascii", user, password, True, COPY, plain(password)),
        "without destroy()": Way("ascii", user, password, True, DROP, plain(password)),
        "no server at the port": Way(None, user, password, False, DESTROY, plain(password)),
        "not ASCII": Way("not ascii", users["not ascii", None], passwords["not ascii", None], True, DESTROY,
                         plain(passwords["not ascii", None])),
    }
    # A long password takes other paths through the C library's copies, and
    # through the binding's encoding when it is not ASCII: each way a plain
    # password takes.
    for length in LONG_LENGTHS:
        for kind in KINDS:
            user, password = users[kind, length], passwords[kind, length]
            for way, (server, user_given, connects, then, soptions) in {
                "plain with a user": (kind, user, True, DESTROY, None),
                "no user name": (kind, None, False, DESTROY, None),
                "no user name, let in": (ANONYMOUS, None, True, DESTROY, None),
                "no user name, let in, copy": (ANONYMOUS, None, True, COPY, None),
                "no user name, let in, without destroy()": (ANONYMOUS, None, True, DROP, None),
                "copy of the connection": (kind, user, True, COPY, None),
                "no server at the port": (None, user, False, DESTROY, None),
                "no server, no user name": (None, None, False, DESTROY, None),
                # An option string that is not one fails the conversion after the password's.
                "options refused after the password": (kind, user, False, DESTROY, 1),
            }.items():
                ways[f"{way}, {length} {kind}"] = Way(server, user_given, password, connects, then, plain(password),
                                                      soptions)
    return ways


SECRET_WAYS = list(secret_ways(collections.defaultdict(str), collections.defaultdict(str)))


@pytest.mark.parametrize("way", SECRET_WAYS)
def test_no_secret_is_left_in_the_process_after_destroy(secret_server, closed_port, way):
    servers, users, passwords = secret_server
    way = secret_ways(users, passwords)[way]
    server = None if way.server is None else servers[way.server]
    host, port = ("127.0.0.1", closed_port) if server is None else (server.host, server.port)
    secrets = with_pieces(way.secrets)
    names = list(secrets)
    spec = {"host": host, "port": port, "user": None if way.user is None else masked(way.user),
            "password": masked(way.password), "soptions": way.soptions, "copy": way.then == COPY,
            "destroy": way.then != DROP, "needles": [masked(secrets[name]) for name in names]}
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    # The child binds lazily, as a program does, so that the linker's own
    # saves of the registers onto the stack happen as well.
    env.pop("LD_BIND_NOW", None)
    # The spec goes through standard input: a long password's is more than
    # one command-line argument may hold.
    done = subprocess.run([sys.executable, "-c", SCAN_IN_CHILD % {"mask": MASK}], input=json.dumps(spec), env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout.splitlines()[-1])
    assert report["connected"] == way.connects, done.stderr
    if way.connects:
        # The scan sees what it looks for: the connection keeps its password
        # (as given, or encoded) while it lives.
        assert report["while_connected"], "the scan found no kept secret in a live connection"
    left = {names[int(index)]: hits for index, hits in report["after"].items()}
    assert not left, "left behind:\n" + "\n".join(f"  {name} at {hits}" for name, hits in left.items())


def test_password_with_a_lone_surrogate_is_refused(mivo_connect):
    # It has no UTF-8 form: refused as the other text arguments are.
    with pytest.raises(TypeError, match=r"char \*"):
        mivo_connect(password="lone \udc80 surrogate")
