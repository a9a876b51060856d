// MV_QORValue.toPython: the whole value, with its lists and tables, as
// Python objects.  Written by hand because it recurses and calls back into
// the Python package that drives the module.
#pragma once

#include <Python.h>

PyObject* valueToPython(PyObject* self, PyObject* const* args, Py_ssize_t given);
