// The Python type MV_QORConnectionEventWatcher over the client's
// QORConnectionEventWatcher: waiting for whichever of several connections
// has a message ready.  addConnection and wait are written by hand
// (types/watcher_handwritten.h) because the watcher must keep its
// connections alive and must not reach one destroyed in its slot; destroy()
// and the deallocator let go of them once the client watcher is gone.
#include "qor/watcher.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/objects_in_use.h"
#include "runtime/pointer_conversion.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"
#include "types/watcher_handwritten.h"

namespace {

using Watcher = binding::WrapperSet<"MV_QORConnectionEventWatcher", QORConnectionEventWatcher>;
using Common = CommonMethods<Watcher>;

constexpr PyMethodDef kCommonDestroy = Common::destroy<QORConnectionEventWatcher_destroy>();

PyObject* destroyWatcher(PyObject* self, PyObject* unused);

// Whether the destroy waits for calls that use the watcher; a self that
// holds no watcher is left to the destroy, which reports it.
binding::DestroyTiming waitForCallsUsing(PyObject* self, PyCFunction destroy) {
    void* pointer = nullptr;
    binding::WrapperObject* matched = nullptr;
    if (binding::convertPointer(self, binding::recordFor<QORConnectionEventWatcher>(), &pointer,
                                binding::TakeOwnership::no, &matched) != 0) {
        return binding::DestroyTiming::now;
    }
    return binding::timeDestroy(self, matched, destroy);
}

PyObject* destroyWatcher(PyObject* self, PyObject* unused) {
    // A destroy that waits for calls comes back here, so that the watched
    // connections are let go of once it is done.
    switch (waitForCallsUsing(self, destroyWatcher)) {
        case binding::DestroyTiming::now:
            break;
        case binding::DestroyTiming::afterCalls:
            Py_RETURN_NONE;
        case binding::DestroyTiming::failed:
            return nullptr;
    }
    PyObject* result = kCommonDestroy.ml_meth(self, unused);
    // A destroy that failed left the client watcher, and its addresses, in place.
    if (binding::asWrapper(self)->pointer == nullptr) releaseConnections(takeWatchedConnections(self));
    return result;
}

void deallocWatcher(PyObject* self) {
    const std::vector<PyObject*> connections = takeWatchedConnections(self);
    Watcher::deallocator<QORConnectionEventWatcher_destroy>(self);
    releaseConnections(connections);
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
});
