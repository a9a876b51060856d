"""Action handlers by action name."""

_handlers = {}


def action(name: str):
    """Register the decorated function as the handler of the action `name`."""

    def register(handler):
        if name in _handlers:
            raise ValueError(f"action {name!r} registered twice")
        _handlers[name] = handler
        return handler

    return register


def find(name: str):
    return _handlers.get(name)


def names() -> list[str]:
    return sorted(_handlers)
