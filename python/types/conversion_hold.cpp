/*
 * Holds a strong reference to the matched wrapper and notes its current client pointer, for
 * intact() to compare later.
 */
#include "types/conversion_hold.h"

ConversionHold::ConversionHold(binding::WrapperObject* matched, void* pointer) {
    // With either argument null nothing is held, so intact() always reports true and the
    // destructor's XDECREF does nothing.
    if (matched == nullptr || pointer == nullptr) return;
    held_ = matched;
    Py_INCREF(reinterpret_cast<PyObject*>(held_));
    pointer_ = matched->pointer;
}

ConversionHold::~ConversionHold() { Py_XDECREF(reinterpret_cast<PyObject*>(held_)); }
