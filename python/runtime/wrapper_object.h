// The Python object that holds a client object: the wrapper instance of
// every wrapped type and the plain pointer object ("SwigPyObject").
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/type_record.h"

namespace binding {

struct WrapperObject {
    PyObject_HEAD
    void* pointer;          // the client object; null when the instance holds none
    TypeRecord* type;       // what `pointer` points to; null until filled
    int32_t own;            // 1: freeing the instance destroys the client object
    PyObject* next;         // a further object chained to this one (strong)
    PyObject* dict;         // the instance's __dict__, made on first use
    // The Python object whose client memory `pointer` lives in (a value in a
    // response's pool, a response sharing a connection's journal).  Holding it
    // keeps that memory alive for as long as this instance exists.
    PyObject* parent;
    // The record came from the heap through a plain constructor; it has no
    // pool of its own, so the binding gives it back after its destroy.
    int32_t heapRecord;
    // 1 once the client object of a parent, at any depth, was destroyed: the
    // memory `pointer` lives in is gone, so the instance stands for no client
    // object.  Set for the whole subtree when a parent is emptied, and from
    // the parent when a result is made, so that no call walks the parents.
    int32_t parentGone;
    // The results that hold this instance as their parent, as a list through
    // their sibling links, and the instance whose list this one is in (its
    // parent, when that has this layout).  The links are not references.
    WrapperObject* firstChild;
    WrapperObject* nextSibling;
    WrapperObject* previousSibling;
    WrapperObject* listedUnder;
    // The calls under way that use this instance, as self or as an
    // argument (runtime/objects_in_use.h), and 1 while a destroy() asked for
    // during them waits for them to end.
    int32_t callsUsing;
    int32_t destroyWaiting;
};

inline WrapperObject* asWrapper(PyObject* object) { return reinterpret_cast<WrapperObject*>(object); }

// Only instances of this runtime's layout carry the fields after `next`
// (the parent links, the marks, the counts); a pointer object of another
// module built differently is never read or written there.
inline bool hasInstanceLayout(const WrapperObject* object) {
    return Py_TYPE(reinterpret_cast<const PyObject*>(object))->tp_basicsize >=
           static_cast<Py_ssize_t>(sizeof(WrapperObject));
}

// True once a destroy() has emptied the instance (or before a constructor
// filled it): it holds no client object of its own.
inline bool isEmptied(const WrapperObject* object) { return object->pointer == nullptr; }

// The runtime type "SwigPyObject" of this module, and the one actually used
// as the base of the wrapped types (another module's of the same layout when
// that module registered its type first).
PyTypeObject* ownPointerType();
PyTypeObject* pointerBaseType();
void usePointerBaseType(PyTypeObject* type);
int readyPointerType();

// True for a wrapper instance or plain pointer object of any module built by
// these rules.
bool isPointerObject(PyObject* object);

// A plain pointer object, or null with an exception set.
PyObject* newPlainPointer(void* pointer, TypeRecord* record, int32_t own);

// A result object: an instance of the record's Python type made without
// running its constructor, or a plain pointer object when the record has no
// Python type; None for a null pointer.  `parent` (may be null) is kept.
PyObject* newResultObject(void* pointer, TypeRecord* record, int32_t own, PyObject* parent);

// The getters and setters shared by every wrapped type's dictionary.
PyObject* thisDescriptor();
PyObject* thisownDescriptor();
int makeSharedDescriptors();

// Makes `parent` (may be null or None) the parent of the new result `child`:
// a strong reference, and a place in the parent's list of results.
void adoptParent(WrapperObject* child, PyObject* parent);

// What destroy() leaves: no client object, no ownership, and every result
// made from the instance, at any depth, standing for no client object.
void emptyInstance(WrapperObject* self);

// The first step of every deallocator: the dictionary and the chained
// objects go; the parent stays until the client object is gone.
void releaseDictionaryAndChain(WrapperObject* self);

// The last step of every deallocator and of an emptying destroy(): the
// parent reference goes, without nesting deallocators however long the chain
// of parents behind it is; the instance leaves its parent's list first.  The parent may be freed before this returns or,
// when a release is already under way on this thread, just after that one.
void releaseParent(WrapperObject* self);

}  // namespace binding
