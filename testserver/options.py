"""The server's command line, and the users it lets in.

The users come from the environment variable QORSERVER_USERS, one
NAME:PASSWORD per line, never from the command line: a command line is
visible to every local user in the process list, a process's environment
only to its owner.
"""

import argparse
import os

USERS_VARIABLE = "QORSERVER_USERS"


def _user(text: str) -> tuple[str, str]:
    name, sep, password = text.partition(":")
    if not sep or not name or not password:
        raise argparse.ArgumentTypeError("a user is given as NAME:PASSWORD, both not empty")
    return name, password


def parse(argv: list[str] | None = None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="server.py",
        description="A Qor test server on 127.0.0.1; prints 'PORT <n>' first and "
                    "stops when its standard input closes or after an idle time.")
    parser.add_argument("--allow-anonymous", action="store_true",
                        help="let logins without a user name in")
    parser.add_argument("--refuse-locale", action="append", default=[], metavar="LOCALE",
                        help="refuse logins that ask for this locale (repeatable; "
                             "an empty LOCALE refuses logins that ask for none)")
    parser.add_argument("--idle", type=float, default=300.0, metavar="SECONDS",
                        help="stop after this long without a connection, a frame or a running action")
    parser.add_argument("--schema-dir", metavar="DIR",
                        help="folder of qor_pb2.py, or a build tree holding schema/python/qor_pb2.py "
                             "(default: $MIVO_BUILD_DIR, else build/ of the repository)")
    options = parser.parse_args(argv)
    try:
        options.user = [_user(line) for line in os.environ.pop(USERS_VARIABLE, "").splitlines() if line]
    except argparse.ArgumentTypeError as error:
        parser.error(f"{USERS_VARIABLE}: {error}")
    if options.idle <= 0:
        parser.error("--idle must be positive")
    return options
