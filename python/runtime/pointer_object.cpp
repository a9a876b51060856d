// The runtime type "SwigPyObject": the base of every wrapped type and the
// type of plain pointer objects.  Its members (ownership, chaining, repr,
// hash, comparison, int()) serve every wrapper instance.
#include "runtime/wrapper_object.h"

#include <cstdio>
#include <cstring>

#include "runtime/static_type.h"

namespace binding {
namespace {

// Set by usePointerBaseType. While null, pointerBaseType reports pointerType; once set,
// isPointerObject also accepts its subtypes.
PyTypeObject* baseInUse = nullptr;

PyObject* disownMember(PyObject* self, PyObject*) {
    asWrapper(self)->own = 0;
    Py_RETURN_NONE;
}

PyObject* acquireMember(PyObject* self, PyObject*) {
    asWrapper(self)->own = 1;
    Py_RETURN_NONE;
}

// Returns the flag as it was before the call, so own(False) both reports and clears it, and own()
// only reports. A value whose truth test raises leaves the flag unchanged and drops the bool
// already made.
PyObject* ownMember(PyObject* self, PyObject* args) {
    PyObject* value = nullptr;
    if (!PyArg_UnpackTuple(args, "own", 0, 1, &value)) return nullptr;
    PyObject* before = PyBool_FromLong(asWrapper(self)->own);
    if (value != nullptr) {
        int truth = PyObject_IsTrue(value);
        if (truth < 0) {
            Py_DECREF(before);
            return nullptr;
        }
        asWrapper(self)->own = truth ? 1 : 0;
    }
    return before;
}

// Replaces, not extends, this object's next: whatever chain self->next held is released, and other
// brings its own chain along.
PyObject* appendMember(PyObject* self, PyObject* other) {
    if (!isPointerObject(other)) {
        PyErr_SetString(PyExc_TypeError, "Attempt to append a non SwigPyObject");
        return nullptr;
    }
    // A chain that leads back to this object would never end: conversions
    // walk the chain until they find a match, and repr prints all of it.
    for (PyObject* link = other; link != nullptr; link = asWrapper(link)->next) {
        // Example: after a.append(b), calling b.append(a) walks a, then a->next == b == self, and
        // is refused.
        if (link == self) {
            PyErr_SetString(PyExc_ValueError, "Attempt to append an object whose chain leads back to this one");
            return nullptr;
        }
    }
    // other gains its reference before the old next loses one, so appending the current next again
    // keeps it alive.
    Py_XSETREF(asWrapper(self)->next, Py_NewRef(other));
    Py_RETURN_NONE;
}

PyObject* nextMember(PyObject* self, PyObject*) {
    PyObject* next = asWrapper(self)->next;
    return Py_NewRef(next != nullptr ? next : Py_None);
}

// Recurses through the chain with PyObject_Repr, one nested call and one concatenated text per
// link; the cycle check in append keeps this finite.
PyObject* reprPointer(PyObject* self) {
    WrapperObject* wrapper = asWrapper(self);
    PyObject* text = PyUnicode_FromFormat("<Swig Object of type '%s' at %p>", shortTypeName(wrapper->type),
                                          static_cast<void*>(self));
    if (text == nullptr || wrapper->next == nullptr) return text;
    PyObject* rest = PyObject_Repr(wrapper->next);
    if (rest == nullptr) {
        Py_DECREF(text);
        return nullptr;
    }
    PyObject* whole = PyUnicode_Concat(text, rest);
    Py_DECREF(text);
    Py_DECREF(rest);
    return whole;
}

PyObject* reprMember(PyObject* self, PyObject*) { return reprPointer(self); }

// The client object the instance stands for: none once the memory it lives
// in went with a parent, whatever address it still keeps, which the next
// object made may have by now.
void* standsFor(PyObject* self) {
    // parentGone is read only when hasInstanceLayout accepts the wrapper; any other object stands
    // for its pointer as it is.
    const WrapperObject* wrapper = asWrapper(self);
    return hasInstanceLayout(wrapper) && wrapper->parentGone != 0 ? nullptr : wrapper->pointer;
}

// Hashes what the instance stands for, so two instances of one client object hash alike, matching
// comparePointers. An instance whose parent's memory is gone hashes as a null address, 0.
Py_hash_t hashPointer(PyObject* self) {
    auto value = static_cast<Py_hash_t>(reinterpret_cast<intptr_t>(standsFor(self)));
    return value == -1 ? -2 : value;  // -1 tells Python that hashing failed
}

// Only == and != are answered. Ordering, or an operand that is not a pointer object, gives
// NotImplemented, and Python then falls back to identity for ==.
PyObject* comparePointers(PyObject* left, PyObject* right, int op) {
    if ((op != Py_EQ && op != Py_NE) || !isPointerObject(left) || !isPointerObject(right)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    bool same = standsFor(left) == standsFor(right);
    return PyBool_FromLong(op == Py_EQ ? same : !same);
}

PyObject* pointerAsInt(PyObject* self) { return PyLong_FromVoidPtr(standsFor(self)); }

// The dictionary and chain go first and the parent last, just before the memory is freed, so the
// parent's memory outlives every earlier step of this teardown.
void deallocPlainPointer(PyObject* self) {
    WrapperObject* wrapper = asWrapper(self);
    releaseDictionaryAndChain(wrapper);
    if (wrapper->own == 1) {
        // A plain pointer type has no destroy; an owned one can only come
        // from acquire(), and what it points to is left as it is.
        std::printf("swig/python detected a memory leak of type '%s', no destructor found.\n",
                    shortTypeName(wrapper->type));
        std::fflush(stdout);
    }
    releaseParent(wrapper);
    Py_TYPE(self)->tp_free(self);
}

PyMethodDef pointerMethods[] = {
    {"disown", disownMember, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", acquireMember, METH_NOARGS, "acquires ownership of the pointer"},
    {"own", ownMember, METH_VARARGS, "returns/sets ownership of the pointer"},
    {"append", appendMember, METH_O, "appends another 'this' object"},
    {"next", nextMember, METH_NOARGS, "returns the next 'this' object"},
    {"__repr__", reprMember, METH_NOARGS, "returns object representation"},
    {nullptr, nullptr, 0, nullptr},
};

PyNumberMethods pointerNumbers = [] {
    PyNumberMethods numbers{};
    numbers.nb_int = pointerAsInt;
    return numbers;
}();

// tp_str reuses the repr, and Py_TPFLAGS_BASETYPE lets the wrapped types derive from this type.
PyTypeObject pointerType = [] {
    PyTypeObject type = blankStaticType();
    type.tp_name = "SwigPyObject";
    type.tp_basicsize = sizeof(WrapperObject);
    type.tp_dealloc = deallocPlainPointer;
    type.tp_repr = reprPointer;
    type.tp_as_number = &pointerNumbers;
    type.tp_hash = hashPointer;
    type.tp_str = reprPointer;
    type.tp_getattro = PyObject_GenericGetAttr;
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Object that carries a native instance pointer";
    type.tp_richcompare = comparePointers;
    type.tp_methods = pointerMethods;
    return type;
}();

}  // namespace

PyTypeObject* ownPointerType() { return &pointerType; }

PyTypeObject* pointerBaseType() { return baseInUse != nullptr ? baseInUse : &pointerType; }

void usePointerBaseType(PyTypeObject* type) { baseInUse = type; }

// A failed PyType_Ready leaves the flag false, so a later call tries again; after a success every
// call returns 0 at once.
int readyPointerType() {
    static bool ready = false;
    if (ready) return 0;
    if (PyType_Ready(&pointerType) < 0) return -1;
    ready = true;
    return 0;
}

// Cheapest tests first: the base itself or a direct subclass, then subtypes of either base. The
// last test accepts any type named "SwigPyObject", including one that neither subtype test
// reaches.
bool isPointerObject(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    // The wrapped types derive from the base in use directly.
    PyTypeObject* base = pointerBaseType();
    if (type == base || type->tp_base == base) return true;
    if (PyType_IsSubtype(type, &pointerType)) return true;
    if (baseInUse != nullptr && PyType_IsSubtype(type, baseInUse)) return true;
    return std::strcmp(type->tp_name, "SwigPyObject") == 0;
}

PyObject* newPlainPointer(void* pointer, TypeRecord* record, int32_t own) {
    PyObject* object = pointerType.tp_alloc(&pointerType, 0);
    if (object == nullptr) return nullptr;
    WrapperObject* wrapper = asWrapper(object);
    wrapper->pointer = pointer;
    wrapper->type = record;
    wrapper->own = own;
    return object;
}

// A null pointer gives None, with no parent adopted. A record with no Python type falls back to a
// plain pointer object; its fields are then set a second time with the same values.
PyObject* newResultObject(void* pointer, TypeRecord* record, int32_t own, PyObject* parent) {
    if (pointer == nullptr) Py_RETURN_NONE;
    PyTypeObject* type = pythonTypeOf(record);
    PyObject* object = type != nullptr ? type->tp_alloc(type, 0) : newPlainPointer(pointer, record, own);
    if (object == nullptr) return nullptr;
    WrapperObject* wrapper = asWrapper(object);
    wrapper->pointer = pointer;
    wrapper->type = record;
    wrapper->own = own;
    adoptParent(wrapper, parent);
    return object;
}

// Py_CLEAR nulls each field before dropping its reference, so a deallocator that runs meanwhile
// and reaches this object finds nothing left to release.
void releaseDictionaryAndChain(WrapperObject* self) {
    Py_CLEAR(self->dict);
    Py_CLEAR(self->next);
}

// The last of the "|"-separated display names: "a|b *" gives "b *". Without display names it is
// the mangled name; a null record is "unknown".
const char* shortTypeName(const TypeRecord* record) {
    if (record == nullptr) return "unknown";
    if (record->displayNames == nullptr) return record->name;
    const char* bar = std::strrchr(record->displayNames, '|');
    return bar != nullptr ? bar + 1 : record->displayNames;
}

}  // namespace binding
