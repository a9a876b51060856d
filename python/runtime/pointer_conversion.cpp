#include "runtime/pointer_conversion.h"

#include "runtime/conversion_errors.h"

namespace binding {
namespace {

// The cast-list entry of `expected` that accepts `type`, moved to the front
// so that the pointer type met most recently is found first next time.
CastEntry* acceptingCast(TypeRecord* expected, TypeRecord* type) {
    for (CastEntry* entry = expected->casts; entry != nullptr; entry = entry->next) {
        if (entry->type != type) continue;
        if (entry != expected->casts) {
            entry->prev->next = entry->next;
            if (entry->next != nullptr) entry->next->prev = entry->prev;
            entry->next = expected->casts;
            entry->prev = nullptr;
            expected->casts->prev = entry;
            expected->casts = entry;
        }
        return entry;
    }
    return nullptr;
}

}  // namespace

int PointerConversion::convert(PyObject* object, TypeRecord* expected, void** pointer, TakeOwnership take,
                               WrapperObject** matched, ClientMemory memory) {
    if (matched != nullptr) *matched = nullptr;
    if (object == Py_None) {
        *pointer = nullptr;
        return 0;
    }
    if (expected == nullptr) return kNoMatch;

    // The common case, an instance of the expected record's own Python type
    // whose pointer passes unchanged, is the one the walk below would find
    // first, without the type checks and the search of the cast list.
    const CastEntry* first = expected->casts;
    if (Py_TYPE(object) == pythonTypeOf(expected) && asWrapper(object)->type == expected && first != nullptr &&
        first->type == expected && first->converter == nullptr) {
        WrapperObject* candidate = asWrapper(object);
        const bool gone = memory == ClientMemory::mayLiveInParent && candidate->parentGone != 0;
        *pointer = gone ? nullptr : candidate->pointer;
        if (take == TakeOwnership::yes) candidate->own = 0;
        if (matched != nullptr) *matched = candidate;
        return 0;
    }

    PyObject* referent = nullptr;  // a weak proxy stands for its living referent
    if (PyWeakref_CheckProxy(object)) {
        if (PyWeakref_GetRef(object, &referent) <= 0) {
            PyErr_Clear();
            return kNoMatch;
        }
        object = referent;
    }
    int code = kNoMatch;
    if (isPointerObject(object)) {
        for (PyObject* link = object; link != nullptr; link = asWrapper(link)->next) {
            WrapperObject* candidate = asWrapper(link);
            if (candidate->type == nullptr) continue;
            CastEntry* cast = acceptingCast(expected, candidate->type);
            if (cast == nullptr) continue;
            void* value = candidate->pointer;
            if (cast->converter != nullptr) {
                int newMemory = 0;
                value = cast->converter(value, &newMemory);
            }
            // A result that lives in the memory of a parent is gone with that
            // memory once the parent's client object was destroyed: it then
            // stands for no client object at all.
            const bool gone = memory == ClientMemory::mayLiveInParent && candidate->parentGone != 0;
            *pointer = gone ? nullptr : value;
            if (take == TakeOwnership::yes) candidate->own = 0;
            if (matched != nullptr) *matched = candidate;
            code = 0;
            break;
        }
    }
    Py_XDECREF(referent);
    return code;
}

}  // namespace binding
