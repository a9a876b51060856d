"""test.session: what the server knows of this connection's login."""

import replies
from actions.registry import action


@action("test.session")
def session(context) -> None:
    qor, known = context.qor, context.session
    context.finish(results=[
        replies.string_value(qor, "session", known.session_id),
        replies.string_value(qor, "user", known.user),
        replies.string_value(qor, "locale", known.locale),
        replies.int64_value(qor, "nworkers", known.nworkers),
        replies.int64_value(qor, "connection", context.connection_id),
    ])
