// The host package `mivo`, whose class `blob` toPython wraps blobs in.
#pragma once

#include <Python.h>

// mivo.blob, found as `import mivo` in the calling code would find the
// package, then its attribute; null with that import's or that lookup's
// exception set (ImportError for a package that is not there).
PyObject* hostBlobClass();
