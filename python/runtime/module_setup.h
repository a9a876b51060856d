// Everything a module built by these rules does at initialisation before it
// registers its own wrapped types: the runtime types, the shared registry,
// the runtime base, the shared properties and `__all__`.
#pragma once

#include <Python.h>

#include "runtime/type_record.h"

namespace binding {

// The new module, with `*all` (borrowed) its `__all__` list holding the
// names of the module's functions; null with an exception set on failure.
// A second initialisation in the same process is refused with ImportError:
// the runtime state is made once, and a second set of type dictionaries
// would leave the first module's types half replaced.
PyObject* initialiseModule(PyModuleDef* definition, ModuleRecord& record, PyObject** all);

}  // namespace binding
