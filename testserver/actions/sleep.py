"""test.sleep: waits, or ends early on the client's stop command, and says which."""

import time

import replies
from action_context import MAX_SLEEP_SECONDS
from actions.parameters import Parameters
from actions.registry import action


@action("test.sleep")
def sleep(context) -> None:
    params = Parameters(context)
    milliseconds = params.integer("ms", 1000, 0, int(MAX_SLEEP_SECONDS * 1000))
    started = time.monotonic()
    stopped = context.sleep(milliseconds / 1000)
    elapsed = int((time.monotonic() - started) * 1000)
    results = [
        replies.boolean_value(context.qor, "stopped", stopped),
        replies.int64_value(context.qor, "elapsed_ms", elapsed),
    ]
    if stopped:
        context.finish("WARNING", "ABORT", "Action stopped", results=results)
    else:
        context.finish(results=results)
