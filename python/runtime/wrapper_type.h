// The static type object of a wrapped type, and its registration with a
// module.
#pragma once

#include <Python.h>

namespace binding {

struct WrapperTypeSpec {
    const char* qualifiedName;  // "py313mivo.MV_QORRequest": Python reports the module before the dot
    const char* doc;            // "::QORRequest"
    PyMethodDef* methods;
    initproc init = nullptr;
    destructor dealloc = nullptr;  // null: the instance frees nothing of the client's
    // A layout that begins with a WrapperObject and carries more of the
    // type's own; zero: WrapperObject.
    Py_ssize_t instanceSize = 0;
};

PyTypeObject makeWrapperType(const WrapperTypeSpec& spec);

// Gives the type a fresh dictionary with `this` and `thisown`, the metatype,
// the generic allocator and the runtime base; readies it; adds it to the
// module under `name` and appends `name` to `all`.  0, or -1 with an
// exception set (TypeError "Could not create type 'NAME'." when readying fails).
int registerWrapperType(PyObject* module, PyObject* all, PyTypeObject* type, const char* name);

}  // namespace binding
