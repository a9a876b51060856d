// The properties `this` and `thisown` that every wrapped type's dictionary
// holds.  They are made once, for the runtime type in use, and shared by all
// wrapped types.
#include "runtime/wrapper_object.h"

namespace binding {
namespace {

PyObject* thisDescr = nullptr;
PyObject* thisownDescr = nullptr;

PyObject* getThis(PyObject* self, void*) { return Py_NewRef(self); }

PyObject* getThisown(PyObject* self, void*) { return PyBool_FromLong(asWrapper(self)->own); }

int setThisown(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) {
        // Deleting the flag would leave the ownership undefined; the object
        // stays as it is.
        PyErr_SetString(PyExc_AttributeError, "cannot delete the 'thisown' attribute");
        return -1;
    }
    int truth = PyObject_IsTrue(value);
    if (truth < 0) return -1;
    asWrapper(self)->own = truth ? 1 : 0;
    return 0;
}

PyGetSetDef thisDefinition = {"this", getThis, nullptr, nullptr, nullptr};
PyGetSetDef thisownDefinition = {"thisown", getThisown, setThisown, nullptr, nullptr};

}  // namespace

int makeSharedDescriptors() {
    if (thisDescr == nullptr) {
        thisDescr = PyDescr_NewGetSet(pointerBaseType(), &thisDefinition);
        if (thisDescr == nullptr) return -1;
    }
    if (thisownDescr == nullptr) {
        thisownDescr = PyDescr_NewGetSet(pointerBaseType(), &thisownDefinition);
        if (thisownDescr == nullptr) return -1;
    }
    return 0;
}

PyObject* thisDescriptor() { return thisDescr; }
PyObject* thisownDescriptor() { return thisownDescr; }

}  // namespace binding
