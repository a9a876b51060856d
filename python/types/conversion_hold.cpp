#include "types/conversion_hold.h"

#include "runtime/pointer_conversion.h"
#include "runtime/wrapper_object.h"

ConversionHold::ConversionHold(PyObject* self, binding::TypeRecord* record) {
    void* pointer = nullptr;
    binding::WrapperObject* matched = nullptr;
    if (binding::convertPointer(self, record, &pointer, binding::TakeOwnership::no, &matched) != 0 ||
        matched == nullptr || pointer == nullptr)
        return;
    held_.push_back({Py_NewRef(reinterpret_cast<PyObject*>(matched)), matched->pointer});
    // The parents as the pointer conversion walks them.
    for (PyObject* parent = matched->parent; parent != nullptr && binding::isPointerObject(parent);
         parent = binding::asWrapper(parent)->parent) {
        held_.push_back({Py_NewRef(parent), binding::asWrapper(parent)->pointer});
    }
}

ConversionHold::~ConversionHold() {
    for (const Held& held : held_) Py_DECREF(held.object);
}

bool ConversionHold::intact(const char* destroyedText) const {
    for (const Held& held : held_) {
        if (binding::asWrapper(held.object)->pointer != held.pointer) {
            PyErr_SetString(PyExc_RuntimeError, destroyedText);
            return false;
        }
    }
    return true;
}
