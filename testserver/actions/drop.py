"""test.drop: a few log messages, then the connection closes without a disposition."""

from actions.parameters import Parameters
from actions.registry import action


@action("test.drop")
def drop(context) -> None:
    params = Parameters(context)
    for number in range(1, params.integer("messages", 1, 0, 100) + 1):
        context.log("info", f"Message {number} before the connection drops")
    context.drop()
