// "SwigPyObjectType": the metatype of every wrapped type.  Class attributes
// of a wrapped type (and of its Python subclasses) are fixed once the class
// exists; only an attribute whose descriptor accepts assignment can change.
#include "runtime/runtime_types.h"
#include "runtime/static_type.h"

namespace binding {
namespace {

int setTypeAttribute(PyObject* object, PyObject* name, PyObject* value) {
    auto* type = reinterpret_cast<PyTypeObject*>(object);
    PyObject* descriptor = _PyType_Lookup(type, name);
    if (descriptor == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_AttributeError, "type '%.50s' has no attribute '%.400S'", type->tp_name, name);
        }
        return -1;
    }
    descrsetfunc set = Py_TYPE(descriptor)->tp_descr_set;
    if (set == nullptr) {
        PyErr_Format(PyExc_AttributeError, "cannot modify read-only attribute '%.50s.%.400S'", type->tp_name, name);
        return -1;
    }
    Py_INCREF(descriptor);  // the setter may run code that changes the type's dictionary
    int result = set(descriptor, object, value);
    Py_DECREF(descriptor);
    return result;
}

PyTypeObject metatypeObject = [] {
    PyTypeObject type = blankStaticType();
    type.tp_name = "SwigPyObjectType";
    type.tp_setattro = setTypeAttribute;
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Metaclass for SWIG wrapped types";
    return type;
}();

}  // namespace

PyTypeObject* metatype() { return &metatypeObject; }

int readyMetatype() {
    static bool ready = false;
    if (ready) return 0;
    Py_SET_TYPE(&metatypeObject, &PyType_Type);
    metatypeObject.tp_basicsize = PyType_Type.tp_basicsize;
    metatypeObject.tp_itemsize = PyType_Type.tp_itemsize;
    metatypeObject.tp_base = &PyType_Type;
    if (PyType_Ready(&metatypeObject) < 0) return -1;
    ready = true;
    return 0;
}

}  // namespace binding
