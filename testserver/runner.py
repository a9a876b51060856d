"""Running one action: finding its handler and making sure it ends with a disposition."""

import actions
from action_context import ActionContext, ActionError, ConnectionLost
from serverlog import note, shown


def run(context: ActionContext) -> None:
    name = context.request.action_name
    handler = actions.find(name)
    try:
        if handler is None:
            raise ActionError(f"Unknown action '{name}'")
        handler(context)
        if not context.finished:
            context.finish()
    except ConnectionLost:
        pass
    except ActionError as error:
        _end_with_error(context, error.status, error.reason, error.code)
    except Exception as error:  # a fault of the handler must not take the connection down
        note(f"connection {context.connection_id}: action {shown(name)} failed: {type(error).__name__}: {error}")
        _end_with_error(context, f"Action '{name}' failed: {type(error).__name__}", "EXCEPTION", None)


def _end_with_error(context: ActionContext, status: str, reason: str, code: int | None) -> None:
    if context.finished:
        return
    try:
        context.finish("ERROR", reason, status, code)
    except ConnectionLost:
        pass
