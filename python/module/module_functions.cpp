#include "module/module_functions.h"

#include "module/client_types.h"
#include "module/native_entries.h"
#include "runtime/wrappers.h"

namespace {

using binding::moduleNoArgs;
using binding::moduleOneArg;

// Makes a callable into a method when it is placed in a class.
PyObject* instanceMethod(PyObject*, PyObject* function) { return PyInstanceMethod_New(function); }

PyMethodDef functions[] = {
    {"SWIG_PyInstanceMethod_New", instanceMethod, METH_O, nullptr},
    // The kernel handle goes back as a pointer object that is not owned, so
    // that freeing it never touches the kernel.
    moduleOneArg<"InitializeZR", getZRHandleWithPath, binding::OpaquePointer>(),
    moduleNoArgs<"ZRVersion", QORClient_getZRVersion, binding::TextResult>(),
    binding::kEndOfMethods,
};

}  // namespace

PyMethodDef* moduleFunctions() { return functions; }
