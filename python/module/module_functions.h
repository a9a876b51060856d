// The module's function table: SWIG_PyInstanceMethod_New, InitializeZR and
// ZRVersion, in that order.
#pragma once

#include <Python.h>

PyMethodDef* moduleFunctions();
