"""Which client object a call acts on, and what its results belong to: the
instance of self's chain whose client object the call used, never the
Python self as given nor whatever an address or a flag says later.  A
destroy() and a re-initialisation act on the client object the instance
stood for when they were asked."""
from _py313mivo import MV_QORConnection, MV_QORValue, MV_QORValueList
from action_helpers import DESTROYED_TEXT, parameters, results, run_action


class Unset(MV_QORValue):
    def __init__(self):
        pass


class UnsetList(MV_QORValueList):
    def __init__(self):
        pass


class UnsetConnection(MV_QORConnection):
    def __init__(self):
        pass


def reads_as_destroyed(obj):
    return obj.getLastErrorMessage() == DESTROYED_TEXT or obj.getTypeName() == "none"


def test_a_result_through_a_chained_instance_belongs_to_the_instance_used(mivo_connect):
    c = mivo_connect()
    x = UnsetConnection()
    x.append(c)
    assert c.invoke("test.sleep", parameters(("setInt32", "ms", 1))) == 0
    message = x.receive()
    assert (message.getTypeName(), message.isNULL()) == ("message", 0)
    assert message.toResponse(c).hasDisposition()
    assert c.hasPendingResponses() == 0
    # The same for a result that lives in its parent's memory.
    lst = MV_QORValueList(1, None, None)
    lst.setInt32(0, "n", 42)
    y = UnsetList()
    y.append(lst)
    assert y.getItem(0).getInt32() == 42
    # ... which goes with the list it came from, not with the instance
    # through which it was asked for.
    item = y.getItem(0)
    lst.destroy()
    assert reads_as_destroyed(item)


class ValueAndConnection(MV_QORConnection, MV_QORValue):
    pass


def test_a_table_through_an_instance_of_another_type_goes_with_its_connection(mivo_connect, qor_server):
    # The head of self's chain holds a connection; the table value behind it
    # lives in another connection's response, and so does the table.
    c = mivo_connect()
    [response] = run_action(c, "test.table", parameters())
    [value] = [v for v in results(response) if v.getType() == "table"]
    x = ValueAndConnection(qor_server.host, qor_server.port, qor_server.user, qor_server.password, None, None)
    x.append(value)
    kept = []
    table = x.getTable()
    x.toPython(None, None, None, None, lambda t, a, b: kept.append(t), None, int, int, int)
    c.destroy()
    assert [t.isNULL() for t in (table, *kept)] == [1, 1]
    x.destroy()


def test_a_result_that_stands_for_nothing_equals_nothing_but_the_destroyed():
    p = MV_QORValueList(1, None, None)
    p.setInt32(0, "n", 42)
    v = p.getItem(0)
    old = hash(p)
    for _ in range(20):
        p.destroy()
        p.__init__(1, None, None)
        if hash(p) == old:
            break
    p.setInt32(0, "n", 43)
    assert reads_as_destroyed(v)
    destroyed = MV_QORValue()
    destroyed.destroy()
    assert v != p.getItem(0) and v == destroyed
    assert hash(v) == hash(destroyed) and int(v) == 0


def test_a_waiting_destroy_ends_the_object_it_was_asked_for():
    first = MV_QORValueList(1, None, None)
    first.setDate(0, "d", 3)
    other = MV_QORValueList(1, None, None)
    other.setInt32(0, "i", 5)
    asked, bystander = first.getItem(0), other.getItem(0)
    holder = Unset()
    holder.append(asked)

    def date_fn(count):
        holder.destroy()          # waits: `asked` is in use by this call
        holder.append(bystander)  # the chain now leads elsewhere
        return count

    assert holder.toPython(None, None, None, None, None, None, int, date_fn, int) == 3
    assert (asked.isNULL(), bystander.isNULL()) == (1, 0)
    assert bystander.getInt32() == 5


def test_a_result_made_again_after_its_parent_went_stands_for_its_new_list():
    outer = MV_QORValueList(1, None, None)
    child = outer.createListAt(0, "k", 2)
    outer.destroy()
    child.destroy()
    child.__init__(2, None, None)
    child.setInt32(0, "a", 7)
    assert child.isNULL() == 0
    assert child.getItem(0).getInt32() == 7
