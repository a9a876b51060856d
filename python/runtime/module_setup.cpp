/*
 * Starts a module once per process. It readies the runtime types and state, creates the module,
 * joins the shared registry, settles which pointer base the wrapped types use, makes the shared
 * descriptors and fills `__all__` with the function names. Each step returns -1 with an exception
 * set on failure. If any step fails after the module was created, the module is dropped.
 */
#include "runtime/module_setup.h"

#include "runtime/registry.h"
#include "runtime/runtime_types.h"
#include "runtime/wrapper_object.h"

namespace binding {
namespace {

// Client data for a "_p_SwigPyObject" registry entry that has none yet. It has static storage, so
// the address the record keeps stays valid.
ClientData pointerClientData{};

// Settles which "SwigPyObject" is the base of the wrapped types: the one of
// the first module that registered one, when its instances have our layout.
int settlePointerBase() {
    TypeRecord* record = findTypeRecordInRing("_p_SwigPyObject");
    if (record == nullptr) return 0;
    if (record->clientData == nullptr) {
        pointerClientData.pythonType = ownPointerType();
        record->clientData = &pointerClientData;
        return 0;
    }
    PyTypeObject* registered = pythonTypeOf(record);
    if (registered == nullptr) return 0;
    // The registered base's instances must be the same size as ours, or the modules' wrapped
    // objects would not share one layout.
    if (registered->tp_basicsize != ownPointerType()->tp_basicsize) {
        PyErr_SetString(PyExc_RuntimeError, "Import error: attempted to load two incompatible swig-generated modules.");
        return -1;
    }
    usePointerBaseType(registered);
    return 0;
}

int listFunctions(PyObject* module, PyModuleDef* definition, PyObject** all) {
    PyObject* list = PyList_New(0);
    if (list == nullptr) return -1;
    if (PyModule_AddObjectRef(module, "__all__", list) < 0) {
        Py_DECREF(list);
        return -1;
    }
    Py_DECREF(list);  // the module keeps it
    for (PyMethodDef* function = definition->m_methods; function != nullptr && function->ml_name != nullptr;
         ++function) {
        PyObject* name = PyUnicode_InternFromString(function->ml_name);
        if (name == nullptr) return -1;
        int appended = PyList_Append(list, name);
        Py_DECREF(name);
        if (appended < 0) return -1;
    }
    *all = list;
    return 0;
}

}  // namespace

PyObject* initialiseModule(PyModuleDef* definition, ModuleRecord& record, PyObject** all) {
    static bool initialised = false;
    if (initialised) {
        PyErr_Format(PyExc_ImportError,
                     "module '%s' is already initialised in this process and cannot be initialised again",
                     definition->m_name);
        return nullptr;
    }
    // The flag is set before any step runs, so a failed first attempt also makes later attempts
    // fail.
    initialised = true;

    if (readyMetatype() < 0 || makeRuntimeState() < 0 || readyPackedType() < 0) return nullptr;
    static_assert(PYTHON_API_VERSION == 1013);
    PyObject* module = PyModule_Create2(definition, PYTHON_API_VERSION);
    if (module == nullptr) return nullptr;
    // Order matters here. settlePointerBase looks up the entry in the registry joined just before
    // and compares it with the pointer type readied just before.
    if (joinRegistry(record) < 0 || readyPointerType() < 0 || settlePointerBase() < 0 ||
        makeSharedDescriptors() < 0 || listFunctions(module, definition, all) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

}  // namespace binding
