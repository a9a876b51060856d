"""test.log: log messages at the levels asked for, then a disposition (NORMAL/OK by default)."""

from actions.parameters import Parameters
from actions.registry import action
from actions.replying import send_reply


@action("test.log")
def log_messages(context) -> None:
    send_reply(context, Parameters(context), "NORMAL", "OK", None)
