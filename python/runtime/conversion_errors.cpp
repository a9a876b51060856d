/*
 * Maps a conversion's failure code to a Python exception class and formats the binding's two
 * argument error texts. Both go through PyErr_Format, so they replace any exception already set.
 */
#include "runtime/conversion_errors.h"

namespace binding {

// Codes without a case of their own, kPythonErrorSet among them, give RuntimeError. kNoMatch and
// kWrongType both give TypeError.
PyObject* exceptionForCode(int code) {
    switch (code) {
        case kNoMatch:
        case kWrongType:
            return PyExc_TypeError;
        case kIOError:
            return PyExc_OSError;
        case kRuntimeError:
            return PyExc_RuntimeError;
        case kIndexError:
            return PyExc_IndexError;
        case kDivisionByZero:
            return PyExc_ZeroDivisionError;
        case kOutOfRange:
            return PyExc_OverflowError;
        case kSyntaxError:
            return PyExc_SyntaxError;
        case kValueError:
            return PyExc_ValueError;
        case kSystemError:
            return PyExc_SystemError;
        case kAttributeError:
            return PyExc_AttributeError;
        case kNoMemory:
            return PyExc_MemoryError;
        default:
            return PyExc_RuntimeError;
    }
}

void raiseArgumentError(int code, const char* wrapper, int position, const char* declaredType) {
    // For example, code kWrongType with wrapper "f", position 2 and type "int *" raises TypeError
    // "in method 'f', argument 2 of type 'int *'".
    PyErr_Format(exceptionForCode(code), "in method '%s', argument %d of type '%s'", wrapper, position, declaredType);
}

void raiseArgumentCountError(const char* wrapper, Py_ssize_t expected, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got %d", wrapper, "", static_cast<int>(expected),
                 static_cast<int>(given));
}

}  // namespace binding
