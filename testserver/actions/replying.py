"""The parameters that shape a reply, shared by the actions that send log
messages and dispositions of the client's choosing."""

import replies
from actions.parameters import ParameterError, Parameters


def log_entries(params: Parameters) -> list[tuple[str, str]]:
    """Every parameter keyed by a level name ("info", "warn", ...) is one log message, in order."""
    entries = []
    for value in params:
        if value.key in replies.LEVEL_NAMES:
            entries.append((value.key, params.string_of(value)))
    return entries


def _enum_choice(params: Parameters, key: str, enum_type, default: str):
    """A name such as "expired-token" (any case, "-" or "_") or a number of the enum."""
    value = params.first(key)
    if value is None:
        return default
    kind = params.type_name(value)
    if kind == "STRING":
        name = params.string_of(value).upper().replace("-", "_")
        if name in enum_type.keys():
            return name
    elif kind in ("INT32", "INT64") and value.int64_value in enum_type.values():
        return value.int64_value
    raise ParameterError(f"Parameter '{key}' names no {enum_type.DESCRIPTOR.name.lower()}")


def status_code(params: Parameters, key: str = "code") -> int | None:
    """A 32-bit status code; one given unsigned (0x89fff801) is read as the signed number."""
    value = params.first(key)
    if value is None:
        return None
    code = params.integer(key, 0, -(1 << 31), (1 << 32) - 1)
    return code - (1 << 32) if code >= 1 << 31 else code


def disposition_fields(params: Parameters, severity: str, reason: str) -> dict:
    """The keyword arguments of ActionContext.finish that the parameters ask for."""
    qor = params.qor
    return {
        "severity": _enum_choice(params, "severity", qor.Disposition.Severity, severity),
        "reason": _enum_choice(params, "reason", qor.Disposition.Reason, reason),
        "status": params.text("status"),
        "code": status_code(params),
        "debug": params.text("debug"),
    }


def send_reply(context, params: Parameters, severity: str, reason: str, default_status: str | None) -> None:
    """Send the log messages asked for, then the disposition.

    With "split" each log message travels in a response of its own before
    the last one; otherwise they all travel with the disposition.
    """
    fields = disposition_fields(params, severity, reason)
    if fields["status"] is None:
        fields["status"] = default_status
    entries = log_entries(params)
    if params.flag("split"):
        for level, text in entries:
            context.log(level, text)
        entries = []
    context.finish(log=entries, **fields)
