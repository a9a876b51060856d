// The parts of constructors, deallocators and destroy() that every wrapped
// type shares; the one way a destroy() is timed against the calls under way.
#pragma once

#include <Python.h>

#include <type_traits>

#include "runtime/objects_in_use.h"
#include "runtime/pointer_conversion.h"
#include "runtime/pointer_types.h"
#include "runtime/secret_keeping.h"
#include "runtime/type_record.h"
#include "runtime/wrapper_object.h"

namespace binding {

// Where a deallocator's destroy comes from: the record self must match, the
// names the error texts use, the client destroy itself, and where the type's
// client objects keep their memory (whether the destroy still reaches an
// object whose parent was destroyed first).
struct DestroySite {
    TypeRecord* record;
    const char* wrapper;        // "delete_MV_QORRequest"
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

// The instance of a destroy() that is due, and its client object.
template <KnownPointerType T>
struct DueDestroy {
    // Null for an emptied instance, and for a result whose parent was
    // destroyed unless its memory is its own (ClientMemory::ownPool).
    T* client;
    WrapperObject* instance;  // the instance of self's chain that holds `client`
};

// The conversion and timing of destroyWhenDue, for any record: `pointer`
// and `matched` are set when it gives DestroyTiming::now.
DestroyTiming convertAndTimeDestroy(PyObject* self, TypeRecord* record, ClientMemory memory, const char* wrapper,
                                    const char* selfDeclared, PyCFunction again, void** pointer,
                                    WrapperObject** matched);

// Every destroy(), generated or written by hand: converts self (TypeError
// "in method 'WRAPPER', argument 1 of type 'struct T *'" when it does not
// match) and runs `body(DueDestroy<T>)`, which does the destroy and gives
// its result, only when no call uses the instance or a result below it.
// Otherwise the destroy waits for those calls to end and `again` (the
// type's destroy()) runs then on the instance that held the client object,
// whatever self's chain leads to by that time; meanwhile it gives None, as
// a destroy done at once does.
template <KnownPointerType T, ClientMemory Memory = ClientMemory::mayLiveInParent, class Body>
PyObject* destroyWhenDue(PyObject* self, const char* wrapper, PyCFunction again, Body&& body) {
    void* pointer = nullptr;
    WrapperObject* matched = nullptr;
    switch (convertAndTimeDestroy(self, recordFor<T>(), Memory, wrapper, kSelfDeclared<T>.value, again, &pointer,
                                  &matched)) {
        case DestroyTiming::now: {
            // A hand-written body ends an object that keeps a secret too.
            [[maybe_unused]] const RegistersClearedOnExit<kKeepsSecret<T>> cleared;
            return body(DueDestroy<T>{static_cast<T*>(pointer), matched});
        }
        case DestroyTiming::afterCalls:
            Py_RETURN_NONE;
        case DestroyTiming::failed:
            return nullptr;
    }
    return nullptr;
}

// The body of a plain destroy(): runs the client destroy whatever the
// ownership flag says and empties the instance, which then lets go of its
// parent; None, or null with the destroy's exception.
PyObject* destroyAndEmpty(void* pointer, WrapperObject* instance, void (*destroy)(void* pointer),
                          EmptyAfterDestroy when);

template <class F>
struct FirstParameterOf;
template <class R, class First, class... Rest>
struct FirstParameterOf<R (*)(First, Rest...)> {
    using type = First;
};

// A client destroy called with an untyped pointer: the one way of the
// deallocator and the generated destroy() to it.  Ending an object that
// keeps a secret clears the vector registers as soon as it has returned.
template <auto Destroy>
void destroyClient(void* pointer) {
    using Parameter = typename FirstParameterOf<decltype(Destroy)>::type;
    [[maybe_unused]] const RegistersClearedOnExit<kKeepsSecret<std::remove_cv_t<std::remove_pointer_t<Parameter>>>>
        cleared;
    Destroy(static_cast<Parameter>(pointer));
}

}  // namespace binding
