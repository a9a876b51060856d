// A method written by hand takes the client pointers it calls with only
// from the converters that mark their instances as used by the call.  Each
// UNMARKED_CONVERSION value is compiled on its own: 0 holds the form that
// must build, every other one a way of taking a pointer unmarked, which the
// compiler must refuse (CMakeLists.txt names the diagnostic).
#include <Python.h>

#include "module/client_types.h"
#include "qor/connection.h"
#include "runtime/argument_converters.h"

PyObject* handWritten(PyObject* self, PyObject* argument) {
    constexpr const char* wrapper = "MV_QORConnection_handWritten";
#if UNMARKED_CONVERSION == 0
    binding::SelfArgument<QORConnection> connection;
    if (!binding::convertOne(connection, self, wrapper, 1)) return nullptr;
    binding::ObjectArgument<QORConnection> other;
    if (!binding::convertOne(other, argument, wrapper, 2)) return nullptr;
    return PyLong_FromLong(connection.get() == other.get());
#elif UNMARKED_CONVERSION == 1
    // The conversion itself, which marks nothing.
    void* pointer = nullptr;
    binding::PointerConversion::convert(self, binding::recordFor<QORConnection>(), &pointer);
    return PyLong_FromVoidPtr(pointer);
#elif UNMARKED_CONVERSION == 2
    // The conversion under the name it once had.
    void* pointer = nullptr;
    binding::convertPointer(self, binding::recordFor<QORConnection>(), &pointer);
    return PyLong_FromVoidPtr(pointer);
#endif
    (void)wrapper;
    (void)argument;
}
