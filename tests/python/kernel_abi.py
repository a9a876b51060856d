"""The kernel's binary interface for the tests that drive the kernel through
ctypes.  Every slot number, offset and size comes from the layout that the
build writes from kernel/zr_abi.h (zr_abi_layout.py in tests/python of the
build tree, which conftest puts on the path), and its names are the
header's: ZRHndl.loadExtension is the kernel table's member, with its offset
and slot number."""
import ctypes

try:
    import zr_abi_layout
except ModuleNotFoundError as missing:
    raise ModuleNotFoundError(
        "zr_abi_layout is missing from tests/python of the build tree: the build writes it from "
        "kernel/zr_abi.h (target zr_abi_layout); build the project before running these tests") from missing

from zr_abi_layout import *  # noqa: E402,F401,F403 (the header's names)


def entry(obj: int, member, restype, *argtypes):
    """The entry that member `member` of a table or object holds, as a callable."""
    return ctypes.CFUNCTYPE(restype, *argtypes)(ctypes.c_void_p.from_address(obj + member.offset).value)


def structure(record, size=None, **types):
    """A ctypes structure of the record's layout: each member named in `types`
    at its offset with the ctypes type given, which must be the member's
    size; the bytes between them, and after them up to the record's size (or
    `size`, when the test lays out more), are reserved."""
    members = sorted(((getattr(record, name), name, ctype) for name, ctype in types.items()),
                     key=lambda item: item[0].offset)
    fields, at = [], 0
    for member, name, ctype in members:
        if ctypes.sizeof(ctype) != member.size:
            raise TypeError(f"{record.__name__}.{name} has {member.size} bytes, "
                            f"{ctype.__name__} {ctypes.sizeof(ctype)}")
        if member.offset < at:
            raise ValueError(f"{record.__name__}.{name} overlaps the member before it")
        if member.offset > at:
            fields.append((f"reserved_{at}", ctypes.c_uint8 * (member.offset - at)))
        fields.append((name, ctype))
        at = member.offset + member.size
    total = record.SIZE if size is None else size
    if total < at:
        raise ValueError(f"{record.__name__} is larger than {total} bytes")
    if total > at:
        fields.append((f"reserved_{at}", ctypes.c_uint8 * (total - at)))
    made = type(record.__name__, (ctypes.Structure,), {"_fields_": fields})
    # ctypes aligns each field by its type; the header's offsets are the ones that count.
    for member, name, _ in members:
        if getattr(made, name).offset != member.offset:
            raise ValueError(f"{record.__name__}.{name} lands at byte {getattr(made, name).offset}, "
                             f"not {member.offset}")
    if ctypes.sizeof(made) != total:
        raise ValueError(f"{record.__name__} has {ctypes.sizeof(made)} bytes, not {total}")
    return made
