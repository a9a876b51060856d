"""Builders for the parts of the responses the server sends."""

# The level names the client shows, in the order of qor.LogLevel.
LEVEL_NAMES = ("all", "trace", "debug", "info", "warn", "error", "fatal")


def _enum_number(enum_type, value) -> int:
    """An enum number from its name ("ERROR") or its number; anything else is a ValueError."""
    if isinstance(value, str):
        return enum_type.Value(value)
    if int(value) not in enum_type.values():
        raise ValueError(f"{value} is no value of {enum_type.DESCRIPTOR.name}")
    return int(value)


def disposition(qor, severity="NORMAL", reason="OK", status=None, code=None, debug=None):
    result = qor.Disposition(
        severity=_enum_number(qor.Disposition.Severity, severity),
        reason=_enum_number(qor.Disposition.Reason, reason),
    )
    if status is not None:
        result.formatted_status = status
    if code is not None:
        result.status_code = code
    if debug is not None:
        result.debug_info = debug
    return result


def log_message(qor, level, text: str):
    """A log message; the level is a client level name ("warn") or a qor.LogLevel number."""
    if isinstance(level, str):
        level = LEVEL_NAMES.index(level)
    return qor.LogMessage(level=_enum_number(qor.LogLevel, level), text=text)


def string_value(qor, key: str, text: str):
    return qor.Value(type=qor.Value.STRING, key=key, string_value=text)


def int64_value(qor, key: str, number: int):
    return qor.Value(type=qor.Value.INT64, key=key, int64_value=number)


def boolean_value(qor, key: str, flag: bool):
    return qor.Value(type=qor.Value.BOOLEAN, key=key, int64_value=1 if flag else 0)


def list_value(qor, key: str, items):
    value = qor.Value(type=qor.Value.VALUE_LIST, key=key)
    value.value_list_values.extend(items)
    return value
