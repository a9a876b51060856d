/*
 * Builds the static type object of a wrapped type and later completes and registers it with a
 * module. makeWrapperType sets only the fields a spec fixes; registerWrapperType, run afterwards,
 * adds the dictionary holding the shared `this` and `thisown` descriptors, the metatype, the
 * allocator and the runtime base, then readies the type. It reads those descriptors and the base
 * type, so makeSharedDescriptors and the base type's setup come first.
 */
#include "runtime/wrapper_type.h"

#include <cstddef>

#include "runtime/object_lifecycle.h"
#include "runtime/registry.h"
#include "runtime/runtime_types.h"
#include "runtime/static_type.h"
#include "runtime/wrapper_object.h"

namespace binding {
namespace {

// With no setter, assigning `__dict__` raises; reading it makes the dictionary on first use.
PyGetSetDef wrapperProperties[] = {
    {"__dict__", PyObject_GenericGetDict, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject makeWrapperType(const WrapperTypeSpec& spec) {
    PyTypeObject type = blankStaticType();
    type.tp_name = spec.qualifiedName;
    // Zero falls back to WrapperObject, so hasInstanceLayout holds for every such type.
    type.tp_basicsize = spec.instanceSize != 0 ? spec.instanceSize : static_cast<Py_ssize_t>(sizeof(WrapperObject));
    type.tp_dealloc = spec.dealloc != nullptr ? spec.dealloc : deallocWithoutDestroy;
    type.tp_getattro = PyObject_GenericGetAttr;
    type.tp_setattro = PyObject_GenericSetAttr;
    // Subclassable; no cyclic collection and no weak references.
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = spec.doc;
    type.tp_methods = spec.methods;
    type.tp_getset = wrapperProperties;
    // Generic attribute access stores instance attributes in WrapperObject's own dict field.
    type.tp_dictoffset = offsetof(WrapperObject, dict);
    type.tp_init = spec.init;
    type.tp_new = PyType_GenericNew;
    return type;
}

int registerWrapperType(PyObject* module, PyObject* all, PyTypeObject* type, const char* name) {
    PyObject* dict = PyDict_New();
    if (dict == nullptr) return -1;
    type->tp_dict = dict;
    Py_SET_TYPE(type, metatype());
    type->tp_alloc = PyType_GenericAlloc;
    PyTypeObject* base = pointerBaseType();
    type->tp_base = base;
    PyObject* bases = PyTuple_Pack(1, reinterpret_cast<PyObject*>(base));
    if (bases == nullptr) return -1;
    type->tp_bases = bases;
    if (PyDict_SetItem(dict, cachedThisString(), thisDescriptor()) < 0) return -1;
    if (PyDict_SetItemString(dict, "thisown", thisownDescriptor()) < 0) return -1;
    // Readying fills the type's slots from this dictionary; a failure is reported as the TypeError
    // naming the type.
    if (PyType_Ready(type) < 0) {
        PyErr_Format(PyExc_TypeError, "Could not create type '%s'.", name);
        return -1;
    }
    if (PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)) < 0) return -1;
    PyObject* listed = PyUnicode_InternFromString(name);
    if (listed == nullptr) return -1;
    int appended = PyList_Append(all, listed);
    Py_DECREF(listed);
    return appended;
}

}  // namespace binding
