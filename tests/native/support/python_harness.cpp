/*
 * Drives an embedded Python interpreter that must already be running. CapturedStreams runs Python
 * code in __main__ that swaps sys.stdout and sys.stderr for recorders keeping every write in a
 * list, and stores the real streams in a global there. The accessors fetch those lists back
 * through the sys module and copy them into C++ strings. takePythonError turns the pending
 * exception into its type name and text and clears it.
 */
#include "python_harness.h"

#include <Python.h>

#include <stdexcept>

namespace {

void run(const char* code) {
    if (PyRun_SimpleString(code) != 0) {
        // PyRun_SimpleString has already printed and cleared the Python error, so only the code
        // that failed can be reported.
        throw std::runtime_error(std::string("Python code failed: ") + code);
    }
}

std::vector<std::string> writesOf(const char* stream) {
    std::vector<std::string> writes;
    PyObject* recorder = PySys_GetObject(stream);  // borrowed
    // GetAttrString gives a new reference, dropped after the loop; a stream without a writes
    // attribute raises an error that is cleared, and an empty list is returned.
    PyObject* list = recorder != nullptr ? PyObject_GetAttrString(recorder, "writes") : nullptr;
    if (list == nullptr) {
        PyErr_Clear();
        return writes;
    }
    for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(PyList_GetItem(list, i), &size);
        // Text that cannot be read as UTF-8 becomes a marker, so the result keeps one entry per
        // write.
        writes.emplace_back(text != nullptr ? std::string(text, size) : std::string("<not UTF-8>"));
    }
    Py_DECREF(list);
    return writes;
}

std::string joined(const std::vector<std::string>& writes) {
    std::string text;
    for (const std::string& write : writes) {
        text += write;
    }
    return text;
}

}  // namespace

CapturedStreams::CapturedStreams() {
    run("import io, sys\n"
        "class _Recorder(io.StringIO):\n"
        "    def __init__(self):\n"
        "        super().__init__()\n"
        "        self.writes = []\n"
        "    def write(self, text):\n"
        "        self.writes.append(text)\n"
        "        return super().write(text)\n"
        "_saved_streams = (sys.stdout, sys.stderr)\n"
        "sys.stdout, sys.stderr = _Recorder(), _Recorder()\n");
}

CapturedStreams::~CapturedStreams() {
    // The result is ignored, as the destructor has no way to report it.
    PyRun_SimpleString("import sys\nsys.stdout, sys.stderr = _saved_streams\n");
}

std::vector<std::string> CapturedStreams::stdoutWrites() const { return writesOf("stdout"); }
std::vector<std::string> CapturedStreams::stderrWrites() const { return writesOf("stderr"); }
std::string CapturedStreams::stdoutText() const { return joined(stdoutWrites()); }
std::string CapturedStreams::stderrText() const { return joined(stderrWrites()); }

std::optional<RaisedError> takePythonError() {
    // Takes the exception as a new reference and clears the indicator; the later PyErr_Clear also
    // drops any error raised by PyObject_Str or PyUnicode_AsUTF8.
    PyObject* raised = PyErr_GetRaisedException();
    if (raised == nullptr) {
        return std::nullopt;
    }
    RaisedError error;
    error.type = Py_TYPE(raised)->tp_name;
    if (PyObject* text = PyObject_Str(raised)) {
        const char* utf8 = PyUnicode_AsUTF8(text);
        // If str() itself raises, text stays empty.
        error.text = utf8 != nullptr ? utf8 : "<not UTF-8>";
        Py_DECREF(text);
    }
    PyErr_Clear();
    Py_DECREF(raised);
    return error;
}
