/*
 * Turns client text into Python objects and disposes of an owned client object whose call failed,
 * keeping the pending exception intact across the wrapper's deallocation.
 */
#include "runtime/result_kinds.h"

#include <climits>
#include <cstring>

#include "runtime/registry.h"

namespace binding {

PyObject* textToPython(const char* text) {
    if (text == nullptr) Py_RETURN_NONE;
    std::size_t length = std::strlen(text);
    // A length above INT_MAX skips decoding and gives an unowned "_p_char" pointer object, or None
    // when no module of the ring knows "_p_char".
    if (length > static_cast<std::size_t>(INT_MAX)) {
        TypeRecord* record = charTypeRecord();
        if (record == nullptr) Py_RETURN_NONE;
        return newPlainPointer(const_cast<char*>(text), record, 0);
    }
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "surrogateescape");
}

void discardOwnedObject(void* pointer, TypeRecord* record) {
    if (pointer == nullptr) return;
    PyObject* pending = PyErr_GetRaisedException();
    PyObject* holder = newResultObject(pointer, record, 1, nullptr);
    Py_XDECREF(holder);
    PyErr_Clear();
    PyErr_SetRaisedException(pending);
}

}  // namespace binding
