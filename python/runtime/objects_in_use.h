// The instances a call is using, and the destroy() requests that wait for
// them.  Python code runs in the middle of calls (a write of the output
// device to sys.stdout, a conversion's callback, another thread while a
// write lets go of the interpreter lock), and it may destroy any object: the
// one the call was made on, an argument, a parent that the call's object
// lives in.  The client call would then go on reading memory given back.  So
// every call marks self and its object arguments as used for its duration,
// and a destroy() of an instance that a call uses, or of one of whose
// results (at any depth) a call uses, is recorded instead of done; it is done
// when the last of those calls has ended, and from then on the instance
// reads as destroyed.  A call pays for a mark per object and, at its end, a
// look at whether any destroy waits; only a destroy walks the results below
// it, as emptying them does anyway.  Counts and list are touched only under
// the interpreter lock.
#pragma once

#include <Python.h>

#include <cstdint>
#include <utility>

#include "runtime/wrapper_object.h"

namespace binding {

// The number of destroy requests that wait for calls to end.
extern int64_t waitingDestroyCount;

// Does every waiting destroy whose instance, and every result below it, no
// call uses any more.  An exception from one of them has no caller left to
// go to: it is reported as unraisable, as a deallocator's is.
void runWaitingDestroys();

// One instance marked as used by the call under way, for as long as this
// lives; it also holds a reference, so that the instance outlasts the call
// even when self was a weak proxy.
class InUse {
  public:
    InUse() = default;
    explicit InUse(WrapperObject* object) { mark(object); }
    // The mark moves with its holder, for a call that keeps its marks in a
    // container.
    InUse(InUse&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    ~InUse() {
        if (object_ == nullptr) return;
        if (--object_->callsUsing == 0 && waitingDestroyCount != 0) runWaitingDestroys();
        Py_DECREF(reinterpret_cast<PyObject*>(object_));
    }

    // `object` (may be null) is the instance that matched a conversion.
    void mark(WrapperObject* object) {
        if (object == nullptr || object_ != nullptr || !hasInstanceLayout(object)) return;
        object_ = object;
        Py_INCREF(reinterpret_cast<PyObject*>(object));
        ++object->callsUsing;
    }

  private:
    WrapperObject* object_ = nullptr;
};

enum class DestroyTiming {
    now,         // no call uses the instance or anything below it: destroy it
    afterCalls,  // recorded (or recorded already): nothing more to do now
    failed,      // could not be recorded; an exception is set
};

// The timing of every destroy(), which destroyWhenDue does first
// (runtime/object_lifecycle.h): `matched` is the instance of self's chain
// that holds the client object, `destroy` the method to run again on that
// instance once no call uses it or a result below it.
DestroyTiming timeDestroy(WrapperObject* matched, PyCFunction destroy);

}  // namespace binding
