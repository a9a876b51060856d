"""The binding runtime seen from Python: ownership members, repr, hash and
comparison, the wrapper families with their argument conversions and error
texts, result kinds, constructors, destroy() and the deallocator.

The behaviour is driven through _binding_probe, a test module built by the
same rules as _py313mivo over a small stand-in client, so that every path
has a real client function behind it."""
import sys
import weakref

import pytest

import _py313mivo  # noqa: F401  (first, so that the probe module joins its registry)
import _binding_probe as probe
from _binding_probe import Probe, ProbePart, ProbeRecord


def destroys():
    return probe.destroy_count()


@pytest.fixture
def p():
    return Probe(3, "label")


# --- this, thisown, own, acquire, disown ------------------------------------


def test_this_is_the_instance(p):
    part, record = p.getPart(), ProbeRecord()
    assert p.this is p and part.this is part and record.this is record


def test_ownership_members(p):
    assert p.thisown is True
    assert p.disown() is None and p.thisown is False
    assert p.acquire() is None and p.thisown is True
    assert p.own() is True
    assert p.own(0) is True and p.thisown is False  # the flag as it stood before
    assert p.own("yes") is False and p.thisown is True
    p.thisown = []
    assert p.thisown is False
    p.thisown = 7
    assert p.own() is True
    with pytest.raises(TypeError):
        p.own(1, 2)


def test_deleting_thisown_leaves_the_object_intact(p):
    with pytest.raises(AttributeError):
        del p.thisown
    assert p.thisown is True and p.getId() == 3


def test_disowned_object_is_not_destroyed_when_freed():
    p = Probe(1, "")
    before = destroys()
    p.disown()
    del p
    assert destroys() == before


def test_owned_object_is_destroyed_once_when_freed():
    p = Probe(1, "")
    before = destroys()
    del p
    assert destroys() == before + 1


def test_borrowed_result_is_not_owned(p):
    assert p.getPart().thisown is False


# --- repr, hash, comparison, int ---------------------------------------------


def test_repr_names_the_short_type_and_the_python_address(p):
    assert repr(p) == f"<Swig Object of type 'Probe *' at {hex(id(p))}>"
    assert str(p) == repr(p)
    assert p.__repr__() == repr(p)
    opaque = p.getOpaque()
    assert repr(opaque) == f"<Swig Object of type 'void *' at {hex(id(opaque))}>"


class Unconstructed(Probe):
    def __init__(self):  # the base constructor never runs
        pass


def test_instance_without_constructor_reprs_unknown_and_refuses_methods():
    bare = Unconstructed()
    assert repr(bare) == f"<Swig Object of type 'unknown' at {hex(id(bare))}>"
    with pytest.raises(TypeError, match=r"^in method 'Probe_getId', argument 1 of type 'struct Probe \*'$"):
        bare.getId()
    del bare  # nothing to destroy


def test_equality_and_hash_follow_the_client_pointer(p):
    first, second = p.getPart(), p.getPart()
    assert first is not second
    assert first == second and not (first != second)
    assert hash(first) == hash(second) == int(first)
    assert p != Probe(3, "label")
    # Any two pointer objects compare, whatever their types.
    assert p == p.getOpaque()
    assert p != 5 and not (p == 5)
    assert int(p) > 0


@pytest.mark.parametrize("compare", [lambda a, b: a < b, lambda a, b: a <= b, lambda a, b: a > b, lambda a, b: a >= b])
def test_ordering_is_refused(p, compare):
    with pytest.raises(TypeError):
        compare(p, p.getPart())


def test_emptied_objects_hash_as_zero_and_compare_equal():
    a, b = Probe(1, ""), Probe(2, "")
    a.destroy()
    b.destroy()
    assert hash(a) == 0 and int(a) == 0
    assert a == b


# --- attributes and weak references ------------------------------------------


def test_instances_take_new_attributes(p):
    p.note = "kept"
    assert p.note == "kept"
    assert p.__dict__ == {"note": "kept"}
    assert ProbeRecord().__dict__ == {}


def test_instances_cannot_be_weakly_referenced(p):
    with pytest.raises(TypeError):
        weakref.ref(p)


class Subclassed(Probe):
    pass


def test_python_subclass_works_and_its_weak_proxy_converts():
    sub = Subclassed(9, "sub")
    assert sub.getId() == 9
    proxy = weakref.proxy(sub)
    assert Probe(1, "").peerId(proxy) == 9


@pytest.mark.parametrize(
    "target, name, message",
    [
        (Probe, "brandNew", "type 'binding_probe.Probe' has no attribute 'brandNew'"),
        (Probe, "getId", "cannot modify read-only attribute 'binding_probe.Probe.getId'"),
        (Probe, "__doc__", "cannot modify read-only attribute 'binding_probe.Probe.__doc__'"),
        (Subclassed, "brandNew", "type 'Subclassed' has no attribute 'brandNew'"),
        (_py313mivo.MV_QORRequest, "brandNew", "type 'py313mivo.MV_QORRequest' has no attribute 'brandNew'"),
    ],
)
def test_type_attributes_cannot_be_added_or_replaced(target, name, message):
    with pytest.raises(AttributeError) as raised:
        setattr(target, name, 1)
    assert str(raised.value) == message


def test_type_attribute_assignment_goes_through_a_settable_descriptor():
    # thisown has a setter, which refuses a type object in place of an instance.
    with pytest.raises(TypeError, match="doesn't apply to a 'SwigPyObjectType' object"):
        Probe.thisown = True


# --- append, next, second initialisation ------------------------------------


def test_append_and_next(p):
    other = Probe(4, "")
    assert p.next() is None
    assert p.append(other) is None
    assert p.next() is other
    assert repr(p) == f"<Swig Object of type 'Probe *' at {hex(id(p))}>" + repr(other)
    with pytest.raises(TypeError, match="^Attempt to append a non SwigPyObject$"):
        p.append(5)
    # An object found further down a chain converts as an argument.
    carrier = ProbeRecord()
    carrier.append(other)
    assert p.peerId(carrier) == 4


def test_append_refuses_a_chain_back_to_itself(p):
    other = Probe(4, "")
    p.append(other)
    with pytest.raises(ValueError):
        other.append(p)
    with pytest.raises(ValueError):
        p.append(p)
    assert other.next() is None


def test_second_initialisation_chains_a_new_object():
    p = Probe(3, "first")
    p.__init__(4, "again")
    assert p.getId() == 3
    chained = p.next()
    assert type(chained) is Probe and chained.thisown is True and chained.getId() == 4
    del chained
    before = destroys()
    del p
    assert destroys() == before + 2


# --- argument count ----------------------------------------------------------


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Probe(1), "new_Probe expected 2 arguments, got 1"),
        (lambda: Probe(1, "a", "b"), "new_Probe expected 2 arguments, got 3"),
        (lambda: ProbeRecord(1), "new_ProbeRecord expected 0 arguments, got 1"),
        (lambda: Probe(1, "").combine(1, 2), "Probe_combine expected 3 arguments, got 2"),
        (lambda: Probe(1, "").combine(), "Probe_combine expected 3 arguments, got 0"),
    ],
)
def test_wrong_argument_count(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_constructors_ignore_keyword_arguments():
    assert Probe(5, "x", unused=1).getId() == 5
    assert ProbeRecord(unused=1).getId() == 0


@pytest.mark.parametrize("call", [lambda p: p.getId(1), lambda p: p.echoInt32(), lambda p: p.echoInt32(1, 2)])
def test_fixed_forms_are_checked_by_python(p, call):
    with pytest.raises(TypeError):
        call(p)


# --- argument conversion -----------------------------------------------------


class IndexOnly:
    def __index__(self):
        return 1


class IntSubclass(int):
    pass


class FloatSubclass(float):
    pass


class StrSubclass(str):
    pass


@pytest.mark.parametrize(
    "method, value, expected",
    [
        ("echoInt32", 2**31 - 1, 2**31 - 1),
        ("echoInt32", -(2**31), -(2**31)),
        ("echoInt32", True, 1),
        ("echoInt32", IntSubclass(7), 7),
        ("echoInt64", 2**63 - 1, 2**63 - 1),
        ("echoInt64", -(2**63), -(2**63)),
        ("echoInt64", False, 0),
        ("echoDouble", 3, 3.0),
        ("echoDouble", 2**53 + 1, float(2**53 + 1)),
        ("echoDouble", FloatSubclass(0.5), 0.5),
        ("echoText", "héllo €", "héllo €"),
        ("echoText", StrSubclass("sub"), "sub"),
        ("echoText", "ab\0cd", "ab"),  # the client sees the text up to the NUL
        ("echoText", None, None),  # a null pointer reaches the client
    ],
)
def test_accepted_arguments(p, method, value, expected):
    result = getattr(p, method)(value)
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize(
    "method, value, exception, native",
    [
        ("echoInt32", 2**31, OverflowError, "int32_t"),
        ("echoInt32", -(2**31) - 1, OverflowError, "int32_t"),
        ("echoInt32", 10**400, OverflowError, "int32_t"),
        ("echoInt32", 1.5, TypeError, "int32_t"),
        ("echoInt32", 2.0, TypeError, "int32_t"),
        ("echoInt32", None, TypeError, "int32_t"),
        ("echoInt32", "1", TypeError, "int32_t"),
        ("echoInt32", IndexOnly(), TypeError, "int32_t"),
        ("echoInt64", 2**63, OverflowError, "int64_t"),
        ("echoInt64", -(2**63) - 1, OverflowError, "int64_t"),
        ("echoInt64", 1.0, TypeError, "int64_t"),
        ("echoDouble", 10**400, TypeError, "double"),
        ("echoDouble", "1.0", TypeError, "double"),
        ("echoDouble", None, TypeError, "double"),
        ("echoText", b"bytes", TypeError, "char *"),
        ("echoText", "lone \udc80 surrogate", TypeError, "char *"),
        ("echoText", 5, TypeError, "char *"),
        ("echoText", Probe(1, ""), TypeError, "char *"),
        ("peerId", 5, TypeError, "Probe *"),
        ("peerId", ProbeRecord(), TypeError, "Probe *"),
    ],
)
def test_refused_arguments(p, method, value, exception, native):
    with pytest.raises(exception) as raised:
        getattr(p, method)(value)
    assert type(raised.value) is exception
    assert str(raised.value) == f"in method 'Probe_{method}', argument 2 of type '{native}'"


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda: Probe("1", "a"), TypeError, "in method 'new_Probe', argument 1 of type 'int32_t'"),
        (lambda: Probe(1, b"a"), TypeError, "in method 'new_Probe', argument 2 of type 'char *'"),
        (lambda: Probe(1, "").combine(1, 2, "x"), TypeError, "in method 'Probe_combine', argument 4 of type 'double'"),
        # The first failure is reported; later arguments are not looked at.
        (lambda: Probe(1, "").combine(2**40, "x", "y"), OverflowError,
         "in method 'Probe_combine', argument 2 of type 'int32_t'"),
        (lambda: probe.echo_text(b"x"), TypeError, "in method 'echo_text', argument 1 of type 'char *'"),
    ],
)
def test_argument_positions_in_error_texts(call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    assert str(raised.value) == message


def test_object_arguments(p):
    assert p.peerId(Probe(8, "")) == 8
    assert p.peerId(None) == -1
    assert p.peerId(Subclassed(6, "")) == 6


def test_tuple_arguments_convert_in_order(p):
    assert p.combine(1, 2**40, 0.5) == 1 + 2**40 + 0.5


def test_bytes_argument_passes_data_and_length(p):
    assert p.setRaw(b"a\0b") == 3
    with pytest.raises(TypeError):
        p.setRaw("not bytes")


# --- results -----------------------------------------------------------------


def test_text_result_decodes_invalid_utf8_with_surrogateescape(p):
    p.setRaw(b"ok \xff\xfe\xc3")
    text = p.getRaw()
    assert text == "ok \udcff\udcfe\udcc3"
    assert text.encode("utf-8", "surrogateescape") == b"ok \xff\xfe\xc3"


def test_status_result_is_the_signed_code(p):
    assert p.failStatus() == -1979713473  # 0x89fff83f


def test_owned_object_result(p):
    copy = p.copy()
    assert type(copy) is Probe and copy.thisown is True and copy.getId() == 3
    assert copy.next() is None and copy.__dict__ == {}


def test_opaque_pointer_result_is_a_plain_unowned_pointer(p):
    opaque = p.getOpaque()
    assert type(opaque).__name__ == "SwigPyObject"
    assert opaque.own() is False
    assert not hasattr(opaque, "__dict__")


def test_freeing_an_acquired_plain_pointer_reports_a_leak(p, capfd):
    opaque = p.getOpaque()
    opaque.acquire()
    del opaque
    assert capfd.readouterr().out == "swig/python detected a memory leak of type 'void *', no destructor found.\n"


def test_exception_left_by_the_client_propagates(p):
    with pytest.raises(RuntimeError, match="^Morphing of ZR thread failed$"):
        p.raiseInside()


def test_owned_result_of_a_call_that_raised_is_destroyed(p):
    before = destroys()
    with pytest.raises(OSError, match="QOR_CLIENT_LOG_CONFIG"):
        p.copyAndRaise()
    assert destroys() == before + 1


# --- parent references -------------------------------------------------------


def test_result_living_in_self_keeps_its_parent_alive():
    part = Probe(7, "").getPart()
    before = destroys()
    assert part.getId() == 70  # the probe whose memory holds the part is still there
    assert destroys() == before
    del part
    assert destroys() == before + 1


# --- constructors, destroy() and the deallocator -----------------------------


def test_client_constructor_without_object_raises_system_error():
    with pytest.raises(SystemError):
        Probe(-1, "refused")


def test_destroy_empties_the_object_and_runs_once():
    p = Probe(2, "")
    before = destroys()
    assert p.destroy() is None
    assert destroys() == before + 1
    assert p.thisown is False
    assert p.getId() == -1  # the client sees a null object
    p.destroy()
    del p
    assert destroys() == before + 1


def test_destroy_that_raises_leaves_the_object_as_it_was():
    p = Probe(2, "")
    before = destroys()
    probe.fail_next_destroy()
    with pytest.raises(RuntimeError):
        p.destroy()
    assert p.thisown is True and p.getId() == 2
    del p
    assert destroys() == before + 1


def test_deallocator_failure_is_reported_as_unraisable(monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    p = Probe(2, "")
    probe.fail_next_destroy()
    del p
    assert len(seen) == 1
    assert seen[0].object == "_wrap_delete_Probe"
    assert seen[0].exc_type is RuntimeError


# --- a destroy() asked for while a call uses the object ----------------------


@pytest.fixture
def hook():
    """Sets the Python code that idsAfterHook and idAfterHook run inside the call."""
    yield probe.set_hook
    probe.set_hook(None)


def test_a_destroy_inside_a_call_waits_for_the_call(hook):
    a, b = Probe(1, "a"), Probe(2, "b")
    before = destroys()
    seen = []

    def destroy_both():
        a.destroy()
        b.destroy()
        a.destroy()  # asked for again while the first waits: nothing more
        # Until the call ends both work as live objects.
        seen.append((a.getId(), b.getId(), a.thisown, destroys() - before))

    hook(destroy_both)
    assert a.idsAfterHook(b) == 1002
    assert seen == [(1, 2, True, 0)]
    assert (a.getId(), b.getId(), a.thisown, b.thisown, destroys() - before) == (-1, -1, False, False, 2)


def test_a_parent_destroyed_inside_a_call_on_its_part_waits_for_the_call(hook):
    a = Probe(4, "a")
    part = a.getPart()
    hook(a.destroy)
    assert part.idAfterHook() == 40
    assert (a.getId(), part.getId()) == (-1, -1)


def test_an_object_the_call_does_not_use_goes_at_once(hook):
    a, b, c = Probe(1, "a"), Probe(2, "b"), Probe(3, "c")
    seen = []
    hook(lambda: (c.destroy(), seen.append(c.getId())))
    assert a.idsAfterHook(b) == 1002
    assert seen == [-1]


def test_a_waiting_destroy_that_fails_is_reported_as_unraisable(hook, monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    a, b = Probe(1, "a"), Probe(2, "b")

    def failing_destroy():
        probe.fail_next_destroy()
        a.destroy()

    hook(failing_destroy)
    assert a.idsAfterHook(b) == 1002
    assert [(entry.exc_type, entry.object) for entry in seen] == [(RuntimeError, a)]
    # As a destroy that raises at once, it leaves the object as it was.
    assert (a.getId(), a.thisown) == (1, True)
    hook(None)
    a.destroy()
    assert a.getId() == -1


def test_a_call_that_raises_keeps_its_exception_over_a_waiting_destroy(hook):
    a, b = Probe(1, "a"), Probe(2, "b")

    def destroy_and_raise():
        a.destroy()
        raise KeyError("from the hook")

    hook(destroy_and_raise)
    with pytest.raises(KeyError, match="from the hook"):
        a.idsAfterHook(b)
    assert a.getId() == -1


def test_plain_constructor_record_is_safe_without_any_kernel():
    record = ProbeRecord()
    assert record.thisown is True and record.getId() == 0
    before = destroys()
    record.destroy()
    record.destroy()
    assert record.thisown is False and record.getId() == -1
    del record
    assert destroys() == before + 1


def test_plain_constructor_record_is_destroyed_when_freed():
    before = destroys()
    del_me = ProbeRecord()
    del del_me
    assert destroys() == before + 1
