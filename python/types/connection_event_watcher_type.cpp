// The Python type MV_QORConnectionEventWatcher over the client's
// QORConnectionEventWatcher: waiting for whichever of several connections
// has a message ready.  addConnection and wait are written by hand
// (types/watcher_handwritten.h) because the watcher keeps its connections
// alive; destroy() and the deallocator let go of them once the client
// watcher is gone.
#include "qor/watcher.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"
#include "types/watcher_handwritten.h"

namespace {

using Watcher = binding::WrapperSet<"MV_QORConnectionEventWatcher", QORConnectionEventWatcher>;
using Common = CommonMethods<Watcher>;

PyObject* destroyWatcher(PyObject* self, PyObject*) {
    // A destroy that waits for calls comes back here, so that the watched
    // connections are let go of once it is done.
    return binding::destroyWhenDue<QORConnectionEventWatcher>(
        self, Watcher::methodName<"destroy">.value, destroyWatcher,
        [](const binding::DueDestroy<QORConnectionEventWatcher>& due) {
            // As the common destroy(): one that raised leaves the instance as it was.
            PyObject* result = binding::destroyAndEmpty(due.client, due.instance,
                                                        &binding::destroyClient<QORConnectionEventWatcher_destroy>,
                                                        binding::EmptyAfterDestroy::onSuccess);
            // A destroy that failed left the client watcher, and its addresses, in place.
            if (due.instance != nullptr && binding::isEmptied(due.instance)) {
                takeWatchedConnections(reinterpret_cast<PyObject*>(due.instance)).reset();
            }
            return result;
        });
}

void deallocWatcher(PyObject* self) {
    // Taken before the instance is freed, let go of after its client watcher.
    const std::unique_ptr<WatchedConnections> connections = takeWatchedConnections(self);
    Watcher::deallocator<QORConnectionEventWatcher_destroy>(self);
}

PyMethodDef connectionEventWatcherMethods[] = {
    {"destroy", destroyWatcher, METH_NOARGS, nullptr},
    Common::getTypeName(),
    Common::getSOptions(),
    {"addConnection", addWatchedConnection, METH_O, nullptr},
    {"wait", waitForWatchedConnections, METH_NOARGS, nullptr},
    Common::getLastErrorMessage<QORConnectionEventWatcher_getLastErrorMessage>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject connectionEventWatcherType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORConnectionEventWatcher",
    .doc = "::QORConnectionEventWatcher",
    .methods = connectionEventWatcherMethods,
    .init = Watcher::clientConstructor<QORConnectionEventWatcher_new>,
    .dealloc = deallocWatcher,
    .instanceSize = sizeof(WatcherObject),
});
