import os
import pathlib
import select
import subprocess
import sys

import pytest

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]


def pytest_configure(config):
    # A file or socket a test leaves open is an error, also when it is found
    # in a finalizer: pytest reports that one as an unraisable exception,
    # whose text ends in the ResourceWarning.  Other unraisable exceptions
    # stay warnings (the tests that raise in a deallocator on purpose watch
    # sys.unraisablehook themselves).
    config.addinivalue_line("filterwarnings", "error::ResourceWarning")
    config.addinivalue_line("filterwarnings", r"error:(?s).*\nResourceWarning\b:pytest.PytestUnraisableExceptionWarning")


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    """The CMake build tree the tests run against: $MIVO_BUILD_DIR, else build/."""
    return pathlib.Path(os.environ.get("MIVO_BUILD_DIR", REPO_ROOT / "build")).resolve()


# The extension modules are built into build/python; the tests import them by name.
_MODULE_DIR = pathlib.Path(os.environ.get("MIVO_BUILD_DIR", REPO_ROOT / "build")).resolve() / "python"
if str(_MODULE_DIR) not in sys.path:
    sys.path.insert(0, str(_MODULE_DIR))

# The layout of the kernel's binary interface, which the build writes into
# tests/python of the build tree; kernel_abi imports it.
_LAYOUT_DIR = _MODULE_DIR.parent / "tests" / "python"
if str(_LAYOUT_DIR) not in sys.path:
    sys.path.insert(0, str(_LAYOUT_DIR))

# The host package's stand-in (tests/python/support/mivo), which the value
# conversion imports for its blob class.
_SUPPORT_DIR = pathlib.Path(__file__).resolve().parent / "support"
if str(_SUPPORT_DIR) not in sys.path:
    sys.path.append(str(_SUPPORT_DIR))

# In-process tests boot the development kernel on first need; it is found
# along ZRPATH as the real kernel would be.
_KERNEL_DIR = _MODULE_DIR.parent / "zr"
os.environ.setdefault("ZRPATH", str(_KERNEL_DIR))


# ---------------------------------------------------------------------------
# The Qor test server (testserver/server.py), as a process of its own.
# ---------------------------------------------------------------------------

TEST_SERVER = REPO_ROOT / "testserver" / "server.py"
TEST_SERVER_USER = "tester"
TEST_SERVER_PASSWORD = "pw-for-tests-only"
# Long enough for a slow test run; the server stops anyway when the test
# process closes its standard input.
TEST_SERVER_IDLE_SECONDS = 900


class QorTestServer:
    """One running test server: host, port, the user it lets in, and its log file."""

    def __init__(self, build_dir: pathlib.Path, log_path: pathlib.Path, options: list[str],
                 users: list[tuple[str, str]]) -> None:
        self.host = "127.0.0.1"
        self.user, self.password = users[0] if users else (None, None)
        self.log_path = log_path
        command = [sys.executable, str(TEST_SERVER), "--schema-dir", str(build_dir),
                   "--idle", str(TEST_SERVER_IDLE_SECONDS)]
        # The users travel in the environment, out of sight of the process list.
        environment = dict(os.environ, QORSERVER_USERS="".join(f"{n}:{p}\n" for n, p in users))
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(command + options, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=log, env=environment)
        self.port = self._read_port()

    def _read_port(self, timeout: float = 30.0) -> int:
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError(f"test server did not report its port: {line!r}\n{self.log()}")
        return int(line.split()[1])

    def log(self) -> str:
        return self.log_path.read_text(errors="replace")

    def stop(self, timeout: float = 10.0) -> int:
        """Close the server's standard input, which makes it stop; its exit status.
        A server that stopped by itself has its pipes closed all the same."""
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout)
            raise
        finally:
            self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.stop()


class QorTestServers(QorTestServer):
    """The session's test server, which can start further ones with other options."""

    def __init__(self, build_dir: pathlib.Path, log_dir: pathlib.Path) -> None:
        self._build_dir = build_dir
        self._log_dir = log_dir
        self._others: list[QorTestServer] = []
        super().__init__(build_dir, log_dir / "server-0.log", [],
                         [(TEST_SERVER_USER, TEST_SERVER_PASSWORD)])

    def start_other(self, *options: str, users=None) -> QorTestServer:
        """Another server with these options and users (default: the same user)."""
        users = [(TEST_SERVER_USER, TEST_SERVER_PASSWORD)] if users is None else list(users)
        log_path = self._log_dir / f"server-{len(self._others) + 1}.log"
        other = QorTestServer(self._build_dir, log_path, list(options), users)
        self._others.append(other)
        return other

    def stop_all(self) -> None:
        for server in [*self._others, self]:
            server.stop()


@pytest.fixture(scope="session")
def qor_server(build_dir, tmp_path_factory):
    """The Qor test server, started once for the session with one known user."""
    servers = QorTestServers(build_dir, tmp_path_factory.mktemp("qor-server"))
    try:
        yield servers
    finally:
        servers.stop_all()


# ---------------------------------------------------------------------------
# Connections of the module to a test server.
# ---------------------------------------------------------------------------

_SERVER_DEFAULT = object()


@pytest.fixture
def mivo_connect(qor_server):
    """Makes an MV_QORConnection to a test server (the session's by default),
    with that server's host and user unless told otherwise."""
    from _py313mivo import MV_QORConnection

    def connect(soptions=None, *, server=None, host=None, port=None, user=_SERVER_DEFAULT,
                password=_SERVER_DEFAULT, error=None):
        server = server or qor_server
        return MV_QORConnection(
            server.host if host is None else host,
            server.port if port is None else port,
            server.user if user is _SERVER_DEFAULT else user,
            server.password if password is _SERVER_DEFAULT else password,
            soptions, error)

    return connect
