"""The actions the test server answers; each module registers its handlers."""

from actions.registry import find, names
from actions import data, drop, echo, fail, log_messages, performance, session, sleep, table, upload

__all__ = ["find", "names"]
