"""test.echo: every parameter back as a result, keys, types and nesting unchanged."""

from actions.registry import action


@action("test.echo")
def echo(context) -> None:
    context.finish(results=context.request.parameters)
