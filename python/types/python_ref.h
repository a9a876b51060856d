// One owned reference to a Python object, released when it goes out of
// scope, so that the hand-written conversions give back every partial
// container and temporary on each way out.
#pragma once

#include <Python.h>

class PyRef {
  public:
    explicit PyRef(PyObject* object) : object_(object) {}
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() { Py_XDECREF(object_); }

    explicit operator bool() const { return object_ != nullptr; }
    PyObject* get() const { return object_; }
    // Hands the reference to the caller.
    PyObject* release() {
        PyObject* object = object_;
        object_ = nullptr;
        return object;
    }

  private:
    PyObject* object_;
};
