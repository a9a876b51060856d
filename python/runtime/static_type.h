// A zeroed type object with the header of a static type (immortal, no
// metatype yet), to be filled field by field.
#pragma once

#include <Python.h>

#include <cstring>

namespace binding {

inline PyTypeObject blankStaticType() {
    PyTypeObject type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    PyVarObject header = {PyObject_HEAD_INIT(nullptr) 0};
    type.ob_base = header;
    return type;
}

}  // namespace binding
