"""A stand-in for the host package: only what the module calls, the class
`blob` that wraps the bytes of a blob value."""


class blob:
    def __init__(self, data: bytes) -> None:
        self.data = data

    def __eq__(self, other) -> bool:
        return isinstance(other, blob) and other.data == self.data

    def __repr__(self) -> str:
        return f"blob({self.data!r})"
