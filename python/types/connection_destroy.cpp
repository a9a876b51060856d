// MV_QORConnection.destroy().  A destroy that could not attach its thread
// destroyed nothing, and the instance keeps its connection; one whose
// disconnect could not attach destroyed the connection all the same, and the
// instance must let go of it, or the deallocator would destroy it again.
// Like every destroy(), it waits while a call uses the connection or an
// object made from it.
#include "qor/connection.h"
#include "module/client_types.h"
#include "platform_vector_registers.h"
#include "runtime/conversion_errors.h"
#include "runtime/objects_in_use.h"
#include "runtime/pointer_conversion.h"
#include "types/connection_handwritten.h"

PyObject* destroyConnection(PyObject* self, PyObject*) {
    const platform::VectorRegistersClearedOnExit clearedOnReturn;  // of what ending it left of the password
    void* pointer = nullptr;
    binding::WrapperObject* matched = nullptr;
    if (binding::convertPointer(self, binding::recordFor<QORConnection>(), &pointer, binding::TakeOwnership::no,
                                &matched) != 0) {
        binding::raiseArgumentError(binding::kNoMatch, "MV_QORConnection_destroy", 1, "struct QORConnection *");
        return nullptr;
    }
    switch (binding::timeDestroy(self, matched, destroyConnection)) {
        case binding::DestroyTiming::now:
            break;
        case binding::DestroyTiming::afterCalls:
            Py_RETURN_NONE;
        case binding::DestroyTiming::failed:
            return nullptr;
    }
    const bool destroyed = destroyConnectionObject(static_cast<QORConnection*>(pointer));
    const bool failed = PyErr_Occurred() != nullptr;
    if (matched != nullptr && (destroyed || !failed)) binding::emptyInstance(matched);
    if (failed) return nullptr;
    Py_RETURN_NONE;
}
