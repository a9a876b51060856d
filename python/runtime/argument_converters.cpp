#include "runtime/argument_converters.h"

#include <cstring>
#include <limits>
#include <new>

#include "runtime/registry.h"

namespace binding {
namespace {

// An exact int small enough to be held in a single digit, read in place;
// false for any other (a larger int, a subclass such as bool), which the
// general conversion reads.
bool readCompact(PyObject* object, Py_ssize_t* value) {
    if (!PyLong_CheckExact(object) || !PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(object)))
        return false;
    *value = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(object));
    return true;
}

}  // namespace

int Int32Argument::convert(PyObject* object) {
    Py_ssize_t compact = 0;
    if (readCompact(object, &compact)) {
        if (compact < std::numeric_limits<int32_t>::min() || compact > std::numeric_limits<int32_t>::max())
            return kOutOfRange;
        value_ = static_cast<int32_t>(compact);
        return 0;
    }
    if (!PyLong_Check(object)) return kWrongType;
    long value = PyLong_AsLong(object);
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return kOutOfRange;
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return kOutOfRange;
    value_ = static_cast<int32_t>(value);
    return 0;
}

int Int64Argument::convert(PyObject* object) {
    Py_ssize_t compact = 0;
    if (readCompact(object, &compact)) {
        value_ = static_cast<int64_t>(compact);
        return 0;
    }
    if (!PyLong_Check(object)) return kWrongType;
    long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return kOutOfRange;
    }
    value_ = value;
    return 0;
}

int DoubleArgument::convert(PyObject* object) {
    if (PyFloat_Check(object)) {
        value_ = PyFloat_AsDouble(object);
        return 0;
    }
    if (!PyLong_Check(object)) return kWrongType;
    double value = PyLong_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) {
        // An int beyond the range of a double is refused as a wrong type.
        PyErr_Clear();
        return kWrongType;
    }
    value_ = value;
    return 0;
}

int TextArgument::convert(PyObject* object) {
    if (PyUnicode_Check(object)) {
        Py_ssize_t length = 0;
        const char* utf8 = nullptr;
        if (PyUnicode_IS_COMPACT_ASCII(object)) {  // an ASCII str is its own UTF-8 form, NUL and all
            utf8 = static_cast<const char*>(PyUnicode_DATA(object));
            length = PyUnicode_GET_LENGTH(object);
        } else {
            utf8 = PyUnicode_AsUTF8AndSize(object, &length);
        }
        if (utf8 == nullptr) {  // a lone surrogate has no UTF-8 form
            PyErr_Clear();
            return kWrongType;
        }
        char* copy = makeCopy(static_cast<uint64_t>(length));
        if (copy == nullptr) return kNoMemory;
        std::memcpy(copy, utf8, static_cast<std::size_t>(length) + 1);
        return 0;
    }
    if (object == Py_None) {
        text_ = nullptr;
        return 0;
    }
    void* pointer = nullptr;
    if (PointerConversion::convert(object, charTypeRecord(), &pointer) != 0) return kWrongType;
    text_ = static_cast<char*>(pointer);
    return 0;
}

char* TextArgument::makeCopy(uint64_t length) {
    const std::size_t bytes = static_cast<std::size_t>(length) + 1;
    copy_ = bytes <= kInlineBytes ? inline_ : new (std::nothrow) char[bytes];
    if (copy_ == nullptr) return nullptr;
    copyLength_ = length;
    text_ = copy_;
    return copy_;
}

int BytesArgument::convert(PyObject* object) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    // Python's own message names what was given instead of bytes.
    if (PyBytes_AsStringAndSize(object, &data, &size) < 0) return kPythonErrorSet;
    view_ = BytesView{data, static_cast<int64_t>(size)};
    return 0;
}

}  // namespace binding
