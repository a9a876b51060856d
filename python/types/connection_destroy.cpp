// MV_QORConnection.destroy().  A destroy that could not attach its thread
// destroyed nothing, and the instance keeps its connection; one whose
// disconnect could not attach destroyed the connection all the same, and the
// instance must let go of it, or the deallocator would destroy it again.
// Like every destroy(), it waits while a call uses the connection or an
// object made from it, and, as for every object that keeps a secret, the
// vector registers are cleared once the connection is ended.
#include "qor/connection.h"
#include "module/client_types.h"
#include "runtime/object_lifecycle.h"
#include "types/connection_handwritten.h"

PyObject* destroyConnection(PyObject* self, PyObject*) {
    return binding::destroyWhenDue<QORConnection>(
        self, "MV_QORConnection_destroy", destroyConnection,
        [](const binding::DueDestroy<QORConnection>& due) -> PyObject* {
            const bool destroyed = destroyConnectionObject(due.client);
            const bool failed = PyErr_Occurred() != nullptr;
            if (due.instance != nullptr && (destroyed || !failed)) binding::emptyInstance(due.instance);
            if (failed) return nullptr;
            Py_RETURN_NONE;
        });
}
