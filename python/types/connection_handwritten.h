// The parts of MV_QORConnection that are written by hand rather than
// generated from a client function: the constructor (its password argument
// is wiped after the call), destroy() (it must tell a connection that was
// not destroyed from one destroyed with an exception on the way), and
// wraptext.
#pragma once

#include <Python.h>

int newConnection(PyObject* self, PyObject* args, PyObject* keywords);
PyObject* destroyConnection(PyObject* self, PyObject* unused);
PyObject* wrapText(PyObject* self, PyObject* args);
