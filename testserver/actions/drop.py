"""test.drop: a few log messages, then the connection closes without a disposition."""

from action_context import MAX_SLEEP_SECONDS
from actions.parameters import Parameters
from actions.registry import action


@action("test.drop")
def drop(context) -> None:
    params = Parameters(context)
    for number in range(1, params.integer("messages", 1, 0, 100) + 1):
        context.log("info", f"Message {number} before the connection drops")
    # Lets a test choose when the hang-up comes, instead of racing it.
    if params.flag("on_stop"):
        context.sleep(MAX_SLEEP_SECONDS)
    context.drop()
