/*
 * Python's own print and exception calls carry native UTF-8 text to sys.stdout and sys.stderr and
 * raise exceptions. Output goes out in pieces of at most PYTHON_TEXT_PIECE bytes, each ending on a
 * whole character. Exception texts are cut the same way. Exceptions never replace one already
 * pending.
 */
#include "bridge_python.h"

#include <Python.h>

#include <cstring>

#include "kernel/text/text_utf8.h"

void writePythonStream(int32_t stream, const char* text) {
    // Any stream value other than PYTHON_STDERR selects standard output.
    auto write = stream == PYTHON_STDERR ? PySys_WriteStderr : PySys_WriteStdout;
    const uint64_t length = strlenNullSafe(text);
    char piece[PYTHON_TEXT_PIECE + 1];
    for (uint64_t at = 0; at < length;) {
        // Cutting at a character keeps a multi-byte UTF-8 sequence whole within one piece, so
        // Python never receives half a character.
        const uint64_t size = utf8CutAtCharacter(text + at, length - at, PYTHON_TEXT_PIECE);
        std::memcpy(piece, text + at, size);
        piece[size] = '\0';
        // Passing the piece as a "%s" argument keeps any '%' in the text from being read as a
        // conversion.
        write("%s", piece);
        at += size;
    }
    // The newline is written even for an empty text.
    write("\n");
}

void raisePythonError(const char* text, int64_t length, int32_t kind) {
    const uint64_t available = length < 0 ? strlenNullSafe(text) : static_cast<uint64_t>(length);
    char message[PYTHON_TEXT_PIECE + 1] = {};
    // The zero-filled message is 1001 bytes and size is at most 1000, so the copied text stays
    // NUL-terminated.
    const uint64_t size = available == 0 ? 0 : utf8CutAtCharacter(text, available, PYTHON_TEXT_PIECE);
    if (size > 0) {
        std::memcpy(message, text, size);
    }
    setPythonError(kind, message);
}

void setPythonError(int32_t kind, const char* text) {
    // The first error raised wins; a later one is dropped.
    if (PyErr_Occurred() != nullptr) {
        return;
    }
    PyObject* type = kind == PYTHON_IMPORT_ERROR ? PyExc_ImportError
                     : kind == PYTHON_IO_ERROR   ? PyExc_IOError
                                                 : PyExc_RuntimeError;
    PyErr_SetString(type, text);
}
