// Turning a Python object into the client pointer of an expected type:
// self, object arguments, `char *` pointer objects and the deallocator's
// taking of ownership all go through here.
#pragma once

#include <Python.h>

#include "runtime/type_record.h"
#include "runtime/wrapper_object.h"

namespace binding {

enum class TakeOwnership { no, yes };

// 0 with *pointer set (null for None), or a conversion code (-1: no match).
// `matched`, when given, receives the object of the chain that matched
// (null for None).
int convertPointer(PyObject* object, TypeRecord* expected, void** pointer, TakeOwnership take = TakeOwnership::no,
                   WrapperObject** matched = nullptr);

}  // namespace binding
