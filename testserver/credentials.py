"""The users the server lets in, and the checks of what a client offers.

Only the encoded form of each password is kept: a plain password that a
client sends is encoded first, so that every check is one constant-time
comparison of two encoded texts of the same length.
"""

import base64
import hashlib
import hmac

ENCODED_PREFIX = "{KIV002}"
_DIGEST_PREFIX = b"qor-kiv002:"


def encode_password(plain: str) -> str:
    digest = hashlib.sha256(_DIGEST_PREFIX + plain.encode("utf-8", "surrogateescape")).digest()
    return ENCODED_PREFIX + base64.b64encode(digest).decode("ascii")


def is_encoded(password: str) -> bool:
    # The prefix alone is an ordinary password: the encoded form always
    # carries text after it.
    return len(password) > len(ENCODED_PREFIX) and password.startswith(ENCODED_PREFIX)


# Compared against when the user is unknown, so that a refusal takes the same
# path whether the name exists or not.
_NOBODY = encode_password("\0no user\0")


class UserTable:
    def __init__(self) -> None:
        self._encoded: dict[str, bytes] = {}

    def add(self, name: str, plain_password: str) -> None:
        if not name:
            raise ValueError("a user needs a name")
        if not plain_password:
            raise ValueError(f"user {name!r} needs a password")
        if name in self._encoded:
            raise ValueError(f"user {name!r} given twice")
        self._encoded[name] = encode_password(plain_password).encode("ascii")

    def check(self, name: str, password: str) -> bool:
        """True when the user exists and the password, plain or encoded, is theirs."""
        offered = password if is_encoded(password) else encode_password(password)
        expected = self._encoded.get(name)
        matches = hmac.compare_digest(
            offered.encode("utf-8", "surrogateescape"),
            expected if expected is not None else _NOBODY.encode("ascii"),
        )
        return matches and expected is not None
