"""test.data: asks the client for data and reports every data answer."""

import replies
from action_context import MAX_DATA_WAIT_SECONDS
from actions.parameters import Parameters
from actions.registry import action


@action("test.data")
def data(context) -> None:
    params = Parameters(context)
    count = params.integer("requests", 1, 1, 100)
    timeout = params.integer("timeout_ms", 30000, 0, int(MAX_DATA_WAIT_SECONDS * 1000)) / 1000
    request_parameters = params.value_list("parameters")
    results = []
    for _ in range(count):
        answer = context.request_data(request_parameters, timeout)
        results.append(replies.list_value(context.qor, "answer", answer.results))
        results.append(replies.boolean_value(context.qor, "end", answer.HasField("disposition")))
    context.finish(results=results)
