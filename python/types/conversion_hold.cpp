#include "types/conversion_hold.h"

#include "runtime/pointer_conversion.h"

ConversionHold::ConversionHold(PyObject* self, binding::TypeRecord* record) {
    void* pointer = nullptr;
    binding::WrapperObject* matched = nullptr;
    if (binding::convertPointer(self, record, &pointer, binding::TakeOwnership::no, &matched) != 0 ||
        matched == nullptr || pointer == nullptr)
        return;
    held_ = matched;
    Py_INCREF(reinterpret_cast<PyObject*>(held_));
    pointer_ = matched->pointer;
}

ConversionHold::~ConversionHold() { Py_XDECREF(reinterpret_cast<PyObject*>(held_)); }
