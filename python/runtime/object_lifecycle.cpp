/*
 * Shared lifecycle of wrapped instances. Constructors attach new client objects, deallocators run
 * the client destroy, and destroy() is timed against the calls in use and then empties the
 * instance. Both deallocators and destroyAndEmpty release the parent last, after any destroy,
 * because the client object may live in the parent's memory.
 */
#include "runtime/object_lifecycle.h"

#include "runtime/conversion_errors.h"
#include "runtime/heap_record.h"
#include "runtime/objects_in_use.h"
#include "runtime/pointer_conversion.h"

namespace binding {

int attachConstructed(PyObject* self, void* pointer, TypeRecord* record, bool heapRecord) {
    WrapperObject* wrapper = asWrapper(self);
    if (wrapper->pointer == nullptr) {
        wrapper->pointer = pointer;
        wrapper->type = record;
        wrapper->own = 1;
        wrapper->heapRecord = heapRecord ? 1 : 0;
        // A fresh owner starts with no chain, dropping any chain left from before.
        Py_CLEAR(wrapper->next);
        return 0;
    }
    // The initialisation ran again on a live instance: it keeps its first
    // client object, and the new one is chained behind it.
    PyTypeObject* type = pythonTypeOf(record);
    // A record without a registered Python type falls back to self's own type.
    if (type == nullptr) type = Py_TYPE(self);
    PyObject* extra = type->tp_alloc(type, 0);
    if (extra == nullptr) return -1;
    WrapperObject* added = asWrapper(extra);
    added->pointer = pointer;
    added->type = record;
    added->own = 1;
    added->heapRecord = heapRecord ? 1 : 0;
    WrapperObject* last = wrapper;
    while (last->next != nullptr) last = asWrapper(last->next);
    last->next = extra;
    return 0;
}

void deallocWithDestroy(PyObject* self, const DestroySite& site) {
    WrapperObject* wrapper = asWrapper(self);
    releaseDictionaryAndChain(wrapper);
    if (wrapper->own == 1) {
        // A deallocator may run while an exception is pending. It is put aside so the conversion
        // and destroy start clean, and it is restored afterwards.
        PyObject* pending = PyErr_GetRaisedException();
        void* pointer = nullptr;
        if (PointerConversion::convert(self, site.record, &pointer, TakeOwnership::yes, nullptr, site.memory) != 0) {
            raiseArgumentError(kNoMatch, site.wrapper, 1, site.selfDeclared);
        } else {
            site.destroy(pointer);
            if (wrapper->heapRecord && pointer != nullptr) {
                releaseHeapRecord(pointer);
                wrapper->heapRecord = 0;
            }
        }
        // No caller can receive an exception from a deallocator, so a failed conversion or destroy
        // is reported as unraisable under the wrapper's name.
        if (PyErr_Occurred()) {
            PyObject* name = PyUnicode_FromString(site.unraisableName);
            PyErr_WriteUnraisable(name);
            Py_XDECREF(name);
        }
        PyErr_SetRaisedException(pending);
    }
    // Only now may the object whose memory the client object lived in go.
    releaseParent(wrapper);
    Py_TYPE(self)->tp_free(self);
}

void deallocWithoutDestroy(PyObject* self) {
    WrapperObject* wrapper = asWrapper(self);
    releaseDictionaryAndChain(wrapper);
    releaseParent(wrapper);
    Py_TYPE(self)->tp_free(self);
}

DestroyTiming convertAndTimeDestroy(PyObject* self, TypeRecord* record, ClientMemory memory, const char* wrapper,
                                    const char* selfDeclared, PyCFunction again, void** pointer,
                                    WrapperObject** matched) {
    // The conversion does not take ownership, since timeDestroy may only record the destroy to run
    // later.
    if (PointerConversion::convert(self, record, pointer, TakeOwnership::no, matched, memory) != 0) {
        raiseArgumentError(kNoMatch, wrapper, 1, selfDeclared);
        return DestroyTiming::failed;
    }
    return timeDestroy(*matched, again);
}

PyObject* destroyAndEmpty(void* pointer, WrapperObject* instance, void (*destroy)(void* pointer),
                          EmptyAfterDestroy when) {
    destroy(pointer);
    bool failed = PyErr_Occurred() != nullptr;
    if (instance != nullptr && (!failed || when == EmptyAfterDestroy::always)) {
        if (instance->heapRecord && pointer != nullptr) releaseHeapRecord(pointer);
        instance->heapRecord = 0;
        // Emptying also marks every unmarked result below the instance as having lost its parent.
        emptyInstance(instance);
        // The emptied instance no longer reaches into its parent's memory,
        // and whatever its constructor makes next is its own.
        PyObject* pending = PyErr_GetRaisedException();
        releaseParent(instance);
        // Cleared so that a constructor refilling this instance does not start out marked as under
        // a destroyed parent.
        instance->parentGone = 0;
        PyErr_SetRaisedException(pending);
    }
    // A destroy that raised returns null even when `always` emptied the instance.
    if (failed) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace binding
