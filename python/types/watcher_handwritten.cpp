// MV_QORConnectionEventWatcher.addConnection and the references it keeps.
#include "types/watcher_handwritten.h"

#include <unordered_map>
#include <vector>

#include "client/qor_connection.h"
#include "client/qor_watcher.h"
#include "module/client_types.h"
#include "runtime/conversion_errors.h"
#include "runtime/pointer_conversion.h"

namespace {

constexpr const char* kWrapper = "MV_QORConnectionEventWatcher_addConnection";

// Per Python watcher, the connection objects its client watcher points into.
std::unordered_map<PyObject*, std::vector<PyObject*>>& keptConnections() {
    static auto* kept = new std::unordered_map<PyObject*, std::vector<PyObject*>>();
    return *kept;
}

}  // namespace

PyObject* addWatchedConnection(PyObject* self, PyObject* argument) {
    void* watcher = nullptr;
    if (binding::convertPointer(self, binding::recordFor<QORConnectionEventWatcher>(), &watcher) != 0) {
        binding::raiseArgumentError(binding::kNoMatch, kWrapper, 1, "struct QORConnectionEventWatcher *");
        return nullptr;
    }
    void* connection = nullptr;
    binding::WrapperObject* matched = nullptr;
    if (binding::convertPointer(argument, binding::recordFor<QORConnection>(), &connection, binding::TakeOwnership::no,
                                &matched) != 0) {
        binding::raiseArgumentError(binding::kNoMatch, kWrapper, 2, "QORConnection *");
        return nullptr;
    }
    const int32_t slot = QORConnectionEventWatcher_addConnection(static_cast<QORConnectionEventWatcher*>(watcher),
                                                                 static_cast<QORConnection*>(connection));
    if (PyErr_Occurred()) return nullptr;
    if (slot >= 0 && matched != nullptr) {
        // The object that holds the connection, not a weak proxy to it.
        auto* holder = reinterpret_cast<PyObject*>(matched);
        Py_INCREF(holder);
        keptConnections()[self].push_back(holder);
    }
    return PyLong_FromLong(slot);
}

std::vector<PyObject*> takeWatchedConnections(PyObject* self) {
    auto& kept = keptConnections();
    auto found = kept.find(self);
    if (found == kept.end()) return {};
    std::vector<PyObject*> connections = std::move(found->second);
    kept.erase(found);
    return connections;
}

void releaseConnections(const std::vector<PyObject*>& connections) {
    for (PyObject* connection : connections) Py_DECREF(connection);
}
