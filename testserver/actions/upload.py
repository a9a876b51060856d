"""zrhulmec.upload: takes a file from the client piece by piece and reports what came."""

import hashlib

import replies
from actions.parameters import Parameters
from actions.registry import action

# Each data request waits at most this long for its piece.
PIECE_TIMEOUT_SECONDS = 30.0


def _pieces_of(answer):
    return [value.blob_value for value in answer.results if value.key == "datablob"]


def _read_failed(answer) -> bool:
    """The client passes a failed read as the severity of its data message; a
    severity outside the enumeration arrives as an unknown field."""
    if not answer.HasField("disposition"):
        return False
    disposition = answer.disposition
    return not disposition.HasField("severity") or disposition.severity != 0


def _finish(context, fail_text, code, log_text, received, pieces, messages, read_failed) -> None:
    """The last reply: what came, `log` as an info log message, and the disposition."""
    qor = context.qor
    results = [
        replies.int64_value(qor, "bytes", len(received)),
        replies.string_value(qor, "sha256", hashlib.sha256(received).hexdigest()),
        replies.int64_value(qor, "pieces", pieces),
        replies.int64_value(qor, "messages", messages),
        replies.boolean_value(qor, "read_failed", read_failed),
    ]
    log = [("info", log_text)] if log_text is not None else []
    if fail_text is not None:
        context.finish("ERROR", "EXCEPTION", fail_text, code, results=results, log=log)
    else:
        context.finish(code=code, results=results, log=log)


@action("zrhulmec.upload")
def upload(context) -> None:
    params = Parameters(context)
    fail_text = params.text("fail")
    log_text = params.text("log")
    code = params.integer("code", None, -(1 << 31), (1 << 31) - 1)
    stop_after = params.integer("stop_after", -1, -1, 1 << 30)
    end_after = params.integer("end_after", -1, -1, 1 << 30)
    qor = context.qor
    if params.flag("at_once"):
        # The first reply is already the last one: no data request follows.
        _finish(context, fail_text, code, log_text, b"", 0, 0, False)
        return
    # The client reads one reply before it waits for the data requests.
    context.respond()
    received = bytearray()
    pieces = messages = 0
    read_failed = False
    while True:
        if pieces == end_after:
            # Ends while the client waits for the next data request.
            log = [("info", log_text)] if log_text is not None else []
            context.finish("ERROR", "EXCEPTION", fail_text or "Upload ended early", code, log=log)
            return
        if pieces == stop_after:
            # A nonzero "status" tells the client to send no more pieces.
            context.send_data_request([qor.Value(type=qor.Value.INT32, key="status", int64_value=1)])
            break
        # The client passes over data requests without parameters.
        ask = [replies.int64_value(qor, "piece", pieces)]
        answer = context.request_data(ask, PIECE_TIMEOUT_SECONDS)
        messages += 1
        if _read_failed(answer):
            read_failed = True
            break
        got = _pieces_of(answer)
        if not got or not got[0]:
            break
        pieces += 1
        received.extend(got[0])
    _finish(context, fail_text, code, log_text, bytes(received), pieces, messages, read_failed)
