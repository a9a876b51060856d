#include "runtime/objects_in_use.h"

#include <algorithm>
#include <new>
#include <vector>

#include "runtime/result_tree.h"

namespace binding {

int64_t waitingDestroyCount = 0;

namespace {

// A destroy() that waits: the instance of self's chain that held the client
// object when it was asked for, held so that it outlasts the wait, and the
// method to call again.  The destroy runs on that instance, not on self: by
// then self's chain may lead elsewhere (append() changes it), and the
// destroy must end the object it was asked for.  The instance's own client
// object cannot change meanwhile: another destroy of it only waits, and a
// constructor fills only an emptied instance.
struct WaitingDestroy {
    WrapperObject* matched;
    PyCFunction destroy;
};

std::vector<WaitingDestroy>& waitingDestroys() {
    static auto* list = new std::vector<WaitingDestroy>();
    return *list;
}

// True while runWaitingDestroys works through the list; a call that ends in
// the middle of one of its destroys leaves the list to it, as it looks again
// after each.
bool working = false;

// Whether a call uses `root` or a result made from it at any depth.  Results
// under a destroyed parent stand for no client object, so no call reads
// memory of theirs: a marked subtree is passed over (runtime/result_tree.h).
bool usedByACall(const WrapperObject* root) {
    return root->callsUsing > 0 ||
           visitUnmarkedResults(root, [](const WrapperObject* result) { return result->callsUsing > 0; });
}

}  // namespace

DestroyTiming timeDestroy(WrapperObject* matched, PyCFunction destroy) {
    if (matched == nullptr || !hasInstanceLayout(matched)) return DestroyTiming::now;
    if (matched->destroyWaiting != 0) return DestroyTiming::afterCalls;
    if (!usedByACall(matched)) return DestroyTiming::now;
    try {
        waitingDestroys().push_back({matched, destroy});
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return DestroyTiming::failed;
    }
    Py_INCREF(reinterpret_cast<PyObject*>(matched));
    matched->destroyWaiting = 1;
    ++waitingDestroyCount;
    return DestroyTiming::afterCalls;
}

void runWaitingDestroys() {
    if (working) return;
    working = true;
    // The call that ended may be returning an exception of its own.
    PyObject* raised = PyErr_GetRaisedException();
    std::vector<WaitingDestroy>& list = waitingDestroys();
    for (;;) {
        auto ready = std::find_if(list.begin(), list.end(),
                                  [](const WaitingDestroy& entry) { return !usedByACall(entry.matched); });
        if (ready == list.end()) break;
        const WaitingDestroy entry = *ready;
        list.erase(ready);
        --waitingDestroyCount;
        entry.matched->destroyWaiting = 0;
        // The destroy may run Python code, which may ask for more destroys
        // or end other calls: the list is looked at afresh after each.
        PyObject* instance = reinterpret_cast<PyObject*>(entry.matched);
        PyObject* result = entry.destroy(instance, nullptr);
        if (result == nullptr) {
            PyErr_WriteUnraisable(instance);
        } else {
            Py_DECREF(result);
        }
        Py_DECREF(instance);
    }
    PyErr_SetRaisedException(raised);
    working = false;
}

}  // namespace binding
