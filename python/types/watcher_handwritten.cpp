// MV_QORConnectionEventWatcher.addConnection and wait, and the references
// to the watched connections.
#include "types/watcher_handwritten.h"

#include <unordered_map>

#include "qor/connection.h"
#include "qor/watcher.h"
#include "module/client_types.h"
#include "runtime/argument_converters.h"

namespace {

// One connection in a slot: the Python object that holds it (a reference
// of its own), the address the client watcher was given, and the slot id.
struct WatchedConnection {
    PyObject* holder;
    void* connection;
    int32_t slotId;
};

// Per Python watcher, what its client watcher points into.
std::unordered_map<PyObject*, std::vector<WatchedConnection>>& watched() {
    static auto* table = new std::unordered_map<PyObject*, std::vector<WatchedConnection>>();
    return *table;
}

// A holder whose client connection is no longer the one it was added with
// was emptied by its destroy(): its slot is emptied too, and its holder goes
// into `released`.  The caller lets go of them only after the wait: the last
// reference to a connection runs its deallocator, whose output may run
// Python code that destroys another connection still in its slot.
void forgetDestroyedConnections(PyObject* self, QORConnectionEventWatcher* watcher,
                                std::vector<PyObject*>& released) {
    auto found = watched().find(self);
    if (found == watched().end()) return;
    std::erase_if(found->second, [&](const WatchedConnection& entry) {
        if (binding::asWrapper(entry.holder)->pointer == entry.connection) return false;
        QORConnectionEventWatcher_forgetSlot(watcher, entry.slotId);
        released.push_back(entry.holder);
        return true;
    });
}

}  // namespace

PyObject* addWatchedConnection(PyObject* self, PyObject* argument) {
    constexpr const char* wrapper = "MV_QORConnectionEventWatcher_addConnection";
    binding::SelfArgument<QORConnectionEventWatcher> watcher;
    if (!binding::convertOne(watcher, self, wrapper, 1)) return nullptr;
    binding::ObjectArgument<QORConnection> connection;
    if (!binding::convertOne(connection, argument, wrapper, 2)) return nullptr;
    const int32_t slot = QORConnectionEventWatcher_addConnection(watcher.get(), connection.get());
    if (PyErr_Occurred()) return nullptr;
    if (slot >= 0 && connection.holder() != nullptr) {
        // The object that holds the connection, not a weak proxy to it.
        watched()[self].push_back({Py_NewRef(connection.holder()), connection.get(), slot});
    }
    return PyLong_FromLong(slot);
}

PyObject* waitForWatchedConnections(PyObject* self, PyObject*) {
    binding::SelfArgument<QORConnectionEventWatcher> watcher;
    if (!binding::convertOne(watcher, self, "MV_QORConnectionEventWatcher_wait", 1)) return nullptr;
    std::vector<PyObject*> released;
    forgetDestroyedConnections(self, watcher.get(), released);
    const int32_t result = QORConnectionEventWatcher_wait(watcher.get());
    releaseConnections(released);
    if (PyErr_Occurred()) return nullptr;
    return PyLong_FromLong(result);
}

std::vector<PyObject*> takeWatchedConnections(PyObject* self) {
    std::vector<PyObject*> holders;
    auto found = watched().find(self);
    if (found == watched().end()) return holders;
    for (const WatchedConnection& entry : found->second) holders.push_back(entry.holder);
    watched().erase(found);
    return holders;
}

void releaseConnections(const std::vector<PyObject*>& connections) {
    for (PyObject* connection : connections) Py_DECREF(connection);
}
