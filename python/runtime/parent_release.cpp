// Letting go of a wrapper's parent.  Lists made one inside another form a
// chain of parents as long as the nesting, and the last reference to the
// innermost one frees the whole chain: released in place, each deallocator
// would run inside the one before it, one stack frame per level, until the
// stack ran out.  The interpreter's trashcan, which its own containers use
// against this, parks objects in their garbage-collector header, which the
// wrapper types do not have.  So a release that begins while another one is
// under way on this thread is queued instead, and the outermost release works
// through the queue: the stack stays flat at any depth, and each parent still
// goes only after the child that lived in its memory.
#include <new>
#include <vector>

#include "runtime/parent_links.h"
#include "runtime/wrapper_object.h"

namespace binding {
namespace {

struct ParentReleases {
    bool running = false;
    std::vector<PyObject*> queued;
};

// The interpreter runs deallocators on the thread that dropped the last
// reference, under its lock, so each thread keeps a queue of its own.
thread_local ParentReleases releases;

}  // namespace

void releaseParent(WrapperObject* self) {
    PyObject* parent = self->parent;
    if (parent == nullptr) return;
    leaveParentList(self);
    self->parent = nullptr;
    // Only a last reference starts a deallocator; any other goes at once.
    if (Py_REFCNT(parent) > 1) {
        Py_DECREF(parent);
        return;
    }
    ParentReleases& thisThread = releases;
    if (thisThread.running) {
        try {
            thisThread.queued.push_back(parent);
            return;
        } catch (const std::bad_alloc&) {
            // Without room in the queue the parent goes in place, nested.
            Py_DECREF(parent);
            return;
        }
    }
    thisThread.running = true;
    Py_DECREF(parent);
    while (!thisThread.queued.empty()) {
        PyObject* next = thisThread.queued.back();
        thisThread.queued.pop_back();
        Py_DECREF(next);
    }
    thisThread.running = false;
}

}  // namespace binding
