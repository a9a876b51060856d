"""Reading an action's parameters by key.

A parameter of the wrong type is the client's mistake, not the server's: it
ends the action with an ERROR disposition that names the key.
"""

from action_context import ActionError

# Integer-like value types: their number travels in int64_value.
_INTEGER_TYPES = ("INT32", "INT64")
_FLAG_TYPES = ("BOOLEAN", "INT32", "INT64")


class ParameterError(ActionError):
    pass


class Parameters:
    def __init__(self, context) -> None:
        self.qor = context.qor
        self._values = list(context.request.parameters)

    def __iter__(self):
        return iter(self._values)

    def type_name(self, value) -> str:
        return self.qor.Value.Type.Name(value.type)

    def first(self, key: str):
        """The first parameter with this key, or None."""
        return next((value for value in self._values if value.key == key), None)

    def _typed(self, key: str, types: tuple[str, ...], what: str):
        value = self.first(key)
        if value is not None and self.type_name(value) not in types:
            raise ParameterError(f"Parameter '{key}' must be {what}")
        return value

    def text(self, key: str, default: str | None = None) -> str | None:
        value = self._typed(key, ("STRING",), "a string")
        return default if value is None else self.string_of(value)

    def string_of(self, value) -> str:
        """The text of a string parameter; the decoder hands invalid UTF-8 over as bytes."""
        if self.type_name(value) != "STRING" or not isinstance(value.string_value, str):
            raise ParameterError(f"Parameter '{value.key}' must be a string")
        return value.string_value

    def integer(self, key: str, default: int, low: int, high: int) -> int:
        value = self._typed(key, _INTEGER_TYPES, "an integer")
        if value is None:
            return default
        if not low <= value.int64_value <= high:
            raise ParameterError(f"Parameter '{key}' must lie between {low} and {high}")
        return value.int64_value

    def flag(self, key: str, default: bool = False) -> bool:
        value = self._typed(key, _FLAG_TYPES, "a boolean")
        return default if value is None else value.int64_value != 0

    def value_list(self, key: str) -> list:
        value = self._typed(key, ("VALUE_LIST",), "a value list")
        return [] if value is None else list(value.value_list_values)
