// The failure codes of argument conversion and the exceptions they raise.
#pragma once

#include <Python.h>

namespace binding {

inline constexpr int kNoMatch = -1;
inline constexpr int kIOError = -2;
inline constexpr int kRuntimeError = -3;
inline constexpr int kIndexError = -4;
inline constexpr int kWrongType = -5;
inline constexpr int kDivisionByZero = -6;
inline constexpr int kOutOfRange = -7;
inline constexpr int kSyntaxError = -8;
inline constexpr int kValueError = -9;
inline constexpr int kSystemError = -10;
inline constexpr int kAttributeError = -11;
inline constexpr int kNoMemory = -12;
// The converter left Python's own exception set; it is passed on unchanged.
inline constexpr int kPythonErrorSet = 1;

PyObject* exceptionForCode(int code);

// Raises the exception of `code` with "in method 'W', argument N of type 'T'",
// replacing whatever the conversion itself had raised.
void raiseArgumentError(int code, const char* wrapper, int position, const char* declaredType);

// "%s expected %s%d arguments, got %d" for a fixed count.
void raiseArgumentCountError(const char* wrapper, Py_ssize_t expected, Py_ssize_t given);

}  // namespace binding
