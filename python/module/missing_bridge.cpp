// Stands in for the kernel bridge in a build that does not link it: the
// module still imports, and InitializeZR reports that no kernel can be had.
// The bridge's own definition takes the place of this one when it is linked.
#include <Python.h>

#include "module/native_entries.h"

__attribute__((weak)) ZRHndl* getZRHandleWithPath(const char*) {
    PyErr_SetString(PyExc_RuntimeError, "Could not get ZR handle");
    return nullptr;
}
