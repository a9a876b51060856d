// The bridge from native text to Python: writing lines to sys.stdout and
// sys.stderr, and raising exceptions for the client object layer.  Every
// routine here needs the interpreter lock, which the Python caller's thread
// holds whenever the module runs.
#pragma once

#include <cstdint>

enum : int32_t {
    PYTHON_STDOUT = 0,   // any value but PYTHON_STDERR means standard output
    PYTHON_STDERR = 1,
};

enum : int32_t {
    PYTHON_RUNTIME_ERROR = 0,   // any value but the two below means RuntimeError
    PYTHON_IMPORT_ERROR = 1,
    PYTHON_IO_ERROR = 2,
};

// Longest piece of text handed to Python at once: PySys_WriteStdout and
// PySys_WriteStderr cut their output at 1000 bytes.
constexpr uint64_t PYTHON_TEXT_PIECE = 1000;

// Writes a NUL-terminated UTF-8 text and a newline to the stream.
void writePythonStream(int32_t stream, const char* text);

// Raises an exception of the kind with at most PYTHON_TEXT_PIECE bytes of the
// text (length -1: the text is NUL-terminated), unless one is pending.
void raisePythonError(const char* text, int64_t length, int32_t kind);
void setPythonError(int32_t kind, const char* text);
