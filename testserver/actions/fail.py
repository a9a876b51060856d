"""test.fail: an ERROR/EXCEPTION disposition with the status text and code asked for."""

from actions.parameters import Parameters
from actions.registry import action
from actions.replying import send_reply


@action("test.fail")
def fail(context) -> None:
    send_reply(context, Parameters(context), "ERROR", "EXCEPTION", "Action failed")
