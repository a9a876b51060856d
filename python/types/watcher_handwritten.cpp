// MV_QORConnectionEventWatcher.addConnection and wait, and the references
// to the watched connections.
#include "types/watcher_handwritten.h"

#include <new>
#include <utility>

#include "qor/connection.h"
#include "qor/watcher.h"
#include "module/client_types.h"
#include "runtime/argument_converters.h"

namespace {

// The instance of self's chain that holds the client watcher keeps its
// connections: an instance of the type or of a subclass, or null for one of
// another layout (a pointer object of another module), which keeps none.
WatcherObject* watcherObjectOf(PyObject* holder) {
    if (holder == nullptr || Py_TYPE(holder)->tp_basicsize < static_cast<Py_ssize_t>(sizeof(WatcherObject))) {
        return nullptr;
    }
    return reinterpret_cast<WatcherObject*>(holder);
}

}  // namespace

WatchedConnections::~WatchedConnections() {
    for (PyObject* holder : holders_) Py_DECREF(holder);
}

bool WatchedConnections::makeRoom() {
    try {
        holders_.reserve(holders_.size() + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void WatchedConnections::add(PyObject* holder) { holders_.push_back(Py_NewRef(holder)); }

void WatchedConnections::releaseEmptied(WatchedConnections& released) {
    released.holders_.reserve(released.holders_.size() + holders_.size());
    std::erase_if(holders_, [&](PyObject* holder) {
        if (!binding::isEmptied(binding::asWrapper(holder))) return false;
        released.holders_.push_back(holder);
        return true;
    });
}

void WatchedConnections::markInUse(std::vector<binding::InUse>& marks) const {
    marks.reserve(marks.size() + holders_.size());
    for (PyObject* holder : holders_) marks.emplace_back(binding::asWrapper(holder));
}

PyObject* addWatchedConnection(PyObject* self, PyObject* argument) {
    constexpr const char* wrapper = "MV_QORConnectionEventWatcher_addConnection";
    binding::SelfArgument<QORConnectionEventWatcher> watcher;
    if (!binding::convertOne(watcher, self, wrapper, 1)) return nullptr;
    binding::ObjectArgument<QORConnection> connection;
    if (!binding::convertOne(connection, argument, wrapper, 2)) return nullptr;
    // Room is made first, so that a connection the client watcher takes is
    // always held.
    WatchedConnections* watched = nullptr;
    if (WatcherObject* keeper = watcherObjectOf(watcher.holder())) {
        if (keeper->watched == nullptr) keeper->watched = new (std::nothrow) WatchedConnections();
        watched = keeper->watched;
        if (watched == nullptr || !watched->makeRoom()) return PyErr_NoMemory();
    }
    const int32_t slot = QORConnectionEventWatcher_addConnection(watcher.get(), connection.get());
    if (PyErr_Occurred()) return nullptr;
    if (slot >= 0 && watched != nullptr && connection.holder() != nullptr) watched->add(connection.holder());
    return PyLong_FromLong(slot);
}

PyObject* waitForWatchedConnections(PyObject* self, PyObject*) {
    binding::SelfArgument<QORConnectionEventWatcher> watcher;
    if (!binding::convertOne(watcher, self, "MV_QORConnectionEventWatcher_wait", 1)) return nullptr;
    // The connections emptied meanwhile are let go of only after the wait,
    // while the others and self are still marked (declared later, ended
    // first): the last reference to a connection runs its deallocator, whose
    // Python code may destroy a watched connection or this watcher, and
    // that destroy waits for this call as any other does.
    std::vector<binding::InUse> marks;
    WatchedConnections released;
    WatcherObject* keeper = watcherObjectOf(watcher.holder());
    if (WatchedConnections* watched = keeper != nullptr ? keeper->watched : nullptr) {
        try {
            watched->releaseEmptied(released);
            watched->markInUse(marks);
        } catch (const std::bad_alloc&) {
            return PyErr_NoMemory();
        }
    }
    const int32_t result = QORConnectionEventWatcher_wait(watcher.get());
    if (PyErr_Occurred()) return nullptr;
    return PyLong_FromLong(result);
}

std::unique_ptr<WatchedConnections> takeWatchedConnections(PyObject* instance) {
    WatcherObject* keeper = watcherObjectOf(instance);
    return std::unique_ptr<WatchedConnections>(keeper != nullptr ? std::exchange(keeper->watched, nullptr) : nullptr);
}
