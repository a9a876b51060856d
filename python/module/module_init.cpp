// The module `_py313mivo`: its initialisation joins the shared registry and
// registers the eleven wrapped types.  Nothing here touches the kernel; it
// is booted by InitializeZR or by the first client constructor.
#include <Python.h>

#include "module/module_functions.h"
#include "module/type_records.h"
#include "module/wrapped_types.h"
#include "runtime/module_setup.h"
#include "runtime/wrapper_type.h"

namespace {

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "_py313mivo",
    nullptr,
    -1,  // single-phase: the module's state is the process's
    moduleFunctions(),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct Registration {
    PyTypeObject* type;
    const char* name;
};

// The order in which the types are registered and listed in __all__.
const Registration registrations[] = {
    {&connectionType, "MV_QORConnection"},
    {&requestType, "MV_QORRequest"},
    {&messageType, "MV_QORMessage"},
    {&responseType, "MV_QORResponse"},
    {&valueType, "MV_QORValue"},
    {&valueListType, "MV_QORValueList"},
    {&tableType, "MV_QORTable"},
    {&formatterType, "MV_QORFormatter"},
    {&connectionEventWatcherType, "MV_QORConnectionEventWatcher"},
    {&dataBufferType, "MV_QORDataBuffer"},
    {&errorType, "MV_QORError"},
};

}  // namespace

PyMODINIT_FUNC PyInit__py313mivo(void) {
    PyObject* all = nullptr;
    PyObject* module = binding::initialiseModule(&moduleDefinition, moduleTypeRecords(), &all);
    if (module == nullptr) return nullptr;
    for (const Registration& registration : registrations) {
        if (binding::registerWrapperType(module, all, registration.type, registration.name) < 0) {
            Py_DECREF(module);
            return nullptr;
        }
    }
    return module;
}
