// The parts of constructors, deallocators and destroy() that do not depend
// on the client type.
#pragma once

#include <Python.h>

#include "runtime/pointer_conversion.h"
#include "runtime/type_record.h"
#include "runtime/wrapper_object.h"

namespace binding {

// Where a destroy comes from: the record self must match, the names the
// error texts use, the client destroy itself, and where the type's client
// objects keep their memory (whether the destroy still reaches an object
// whose parent was destroyed first).
struct DestroySite {
    TypeRecord* record;
    const char* wrapper;        // "delete_MV_QORRequest" or "MV_QORRequest_destroy"
    const char* unraisableName; // "_wrap_delete_MV_QORRequest"
    const char* selfDeclared;   // "struct QORRequest *"
    void (*destroy)(void* pointer);
    ClientMemory memory;
};

// A constructor's new client object joins the instance: as its own when it
// holds none yet, else as a new owned instance at the end of its chain.
// 0, or -1 with an exception set.
int attachConstructed(PyObject* self, void* pointer, TypeRecord* record, bool heapRecord);

// The deallocator of a wrapped type with a client destroy.
void deallocWithDestroy(PyObject* self, const DestroySite& site);

// The deallocator of a wrapped type whose destroy is not wired up: it frees
// what the instance refers to and leaves any client object alone.
void deallocWithoutDestroy(PyObject* self);

enum class EmptyAfterDestroy {
    onSuccess,  // an exception from the destroy leaves the instance as it was
    always,     // the instance is emptied whatever the destroy did
};

// destroy(): runs the client destroy whatever the ownership flag says and
// empties the instance; while a call uses the instance or a result below it,
// the destroy waits for those calls to end and runs `method` (the type's
// destroy()) again then.
PyObject* destroyNow(PyObject* self, const DestroySite& site, EmptyAfterDestroy when, PyCFunction method);

}  // namespace binding
