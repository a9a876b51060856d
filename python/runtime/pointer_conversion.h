// Turning a Python object into the client pointer of an expected type:
// self, object arguments, `char *` pointer objects and the deallocator's
// taking of ownership all go through here.
#pragma once

#include <Python.h>

#include "runtime/pointer_types.h"
#include "runtime/type_record.h"
#include "runtime/wrapper_object.h"

namespace binding {

enum class TakeOwnership { no, yes };

// The parts of the runtime that take a client pointer from a Python object
// (runtime/argument_converters.h, runtime/object_lifecycle.h).
template <KnownPointerType T>
class ObjectArgument;
class TextArgument;
struct DestroySite;
enum class DestroyTiming;

// Where the client objects of a type keep their memory, which tells what an
// object stands for once the client object of one of its parents was
// destroyed.
enum class ClientMemory {
    // Possibly in the memory of the object it came from (a value in a
    // response's pool, a nested list in its parent's): gone with that object,
    // so it stands for no client object at all.
    mayLiveInParent,
    // Always in a pool of its own, which its destroy gives back without
    // reading anything of the objects it keeps alive (a message or response
    // sharing a connection's journal, a table opened on a value).  Its own
    // destroy still reaches it; every other call still finds a null object.
    ownPool,
};

// The conversion itself, which marks nothing.  A client pointer taken
// without marking its instance as used by the call can be freed under the
// call by a destroy() from Python code that runs inside it, so only the
// converters that mark (ObjectArgument, and SelfArgument through it), the
// destroy's timing, the deallocator and the `char *` conversion (which
// points at no client object) may call it: a method written by hand takes
// its pointers through those converters, or it does not build.
class PointerConversion {
    template <KnownPointerType T>
    friend class ObjectArgument;
    friend class TextArgument;
    friend void deallocWithDestroy(PyObject* self, const DestroySite& site);
    friend DestroyTiming convertAndTimeDestroy(PyObject* self, TypeRecord* record, ClientMemory memory,
                                               const char* wrapper, const char* selfDeclared, PyCFunction again,
                                               void** pointer, WrapperObject** matched);

    // 0 with *pointer set (null for None), or a conversion code (-1: no
    // match).  `matched`, when given, receives the object of the chain that
    // matched (null for None).  A result whose parent's client object was
    // destroyed gives a null pointer, unless `memory` says its memory is its
    // own.
    static int convert(PyObject* object, TypeRecord* expected, void** pointer, TakeOwnership take = TakeOwnership::no,
                       WrapperObject** matched = nullptr, ClientMemory memory = ClientMemory::mayLiveInParent);
};

}  // namespace binding
