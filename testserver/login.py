"""Deciding a login from the client's IdentExchange.

The decision never depends on anything but the users, the anonymous switch
and the refused locales the server was started with, and it never writes a
password or an authinfo entry anywhere: refusals carry only fixed texts.
"""

import uuid
from dataclasses import dataclass

from credentials import UserTable

# The status code of a refused locale, as the client's transport reports it.
LOCALE_REFUSED_CODE = 0x803FE819 - (1 << 32)

# Enough for any authinfo list a client builds (it sends at most ten).
_MAX_AUTHINFO_ENTRIES = 64


@dataclass(frozen=True)
class Session:
    user: str  # empty for an anonymous login
    session_id: str
    locale: str
    nworkers: int
    anonymous: bool


@dataclass(frozen=True)
class Refusal:
    reason: str  # a name of qor.Disposition.Reason
    status: str
    code: int = 0


@dataclass(frozen=True)
class LoginPolicy:
    users: UserTable
    allow_anonymous: bool
    refused_locales: frozenset[str]


class _Unusable(Exception):
    """What the client offered cannot be read as credentials."""


def _authinfo_credentials(token: bytes) -> tuple[str | None, str | None]:
    """The user and password among `key=value` entries, each ended by a NUL byte."""
    entries = [entry for entry in token.split(b"\0") if entry]
    if len(entries) > _MAX_AUTHINFO_ENTRIES:
        raise _Unusable("too many authinfo entries")
    found: dict[str, str] = {}
    for entry in entries:
        key, sep, value = entry.partition(b"=")
        name = key.decode("ascii", "replace")
        if not sep or name not in ("user", "password"):
            continue
        try:
            text = value.decode("utf-8")
        except UnicodeDecodeError as error:
            raise _Unusable("authinfo entry is not UTF-8") from error
        # Two different values for the same key leave it open which one the
        # client meant; such a list proves nothing.
        if found.setdefault(name, text) != text:
            raise _Unusable(f"authinfo gives {name} twice")
    return found.get("user"), found.get("password")


def authinfo_keys(ident, qor) -> list[str]:
    """The keys of the authinfo entries in the order they came; never their values."""
    if not ident.HasField("type") or ident.type != qor.IdentTokenQOR:
        return []
    keys = []
    for entry in [entry for entry in ident.token.split(b"\0") if entry][:_MAX_AUTHINFO_ENTRIES]:
        key, sep, _ = entry.partition(b"=")
        # An entry without "=" may be a bare secret: it shows as an empty key.
        keys.append(key.decode("ascii", "replace") if sep else "")
    return keys


def _credentials(ident, qor) -> tuple[str, str | None]:
    """The user name (empty when none) and the password offered (None when none)."""
    kind = ident.type if ident.HasField("type") else qor.IdentUserPass
    if kind == qor.IdentAnonymous:
        return "", None
    if kind == qor.IdentUserPass:
        return ident.userid, ident.password if ident.password else None
    if kind == qor.IdentTokenQOR:
        user, password = _authinfo_credentials(ident.token)
        if user is not None and ident.userid and user != ident.userid:
            raise _Unusable("authinfo user differs from the user name")
        return (user if user is not None else ident.userid), password
    raise _Unusable(f"identification type {kind} is not offered")


def decide(ident, qor, policy: LoginPolicy) -> Session | Refusal:
    refused = Refusal("AUTHENTICATION", "Authentication failed")
    try:
        # The decoder hands a string field that is not UTF-8 over as bytes.
        if not all(isinstance(text, str) for text in (ident.userid, ident.password, ident.locale, ident.uuid)):
            raise _Unusable("a login text is not UTF-8")
        user, password = _credentials(ident, qor)
    except _Unusable:
        return refused
    if not user:
        if not policy.allow_anonymous:
            return Refusal("AUTHENTICATION", "Anonymous login is not allowed")
    elif password is None or not policy.users.check(user, password):
        return refused

    # The locale is looked at only once the client proved who it is.
    if ident.locale in policy.refused_locales:
        return Refusal("EXCEPTION", "Locale is not supported", LOCALE_REFUSED_CODE)

    return Session(
        user=user,
        session_id=ident.uuid or str(uuid.uuid4()),
        locale=ident.locale,
        nworkers=ident.number_of_nodes,
        anonymous=not user,
    )
