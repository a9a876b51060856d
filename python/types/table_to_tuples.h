// MV_QORTable.toTuples: every row of a table as a tuple, read straight from
// the table reader for speed.  Written by hand because it walks the reader's
// rows and calls back into Python for dates, times and datetimes.
#pragma once

#include <Python.h>

PyObject* tableToTuples(PyObject* self, PyObject* const* args, Py_ssize_t given);
