// An attribute of a package that a conversion hands values to: mivo.blob
// for toPython's blobs, pandas.NaT for toTuples' missing times.
#pragma once

#include <Python.h>

class ImportedAttribute {
  public:
    constexpr ImportedAttribute(const char* package, const char* attribute)
        : packageText_(package), attributeText_(attribute) {}
    ImportedAttribute(const ImportedAttribute&) = delete;
    ImportedAttribute& operator=(const ImportedAttribute&) = delete;

    // The attribute, found as `import <package>` in the calling code would
    // find the package, then its attribute; null with that import's or that
    // lookup's exception set (ImportError for a package that is not there).
    // `builtins` are those of the calling code (PyEval_GetBuiltins()).
    PyObject* get() { return get(PyEval_GetBuiltins()); }
    PyObject* get(PyObject* builtins);

    // The value that get(builtins) would give, borrowed, when it is the one
    // found last and nothing it was read from has changed since; else null.
    // It runs no Python code and sets no exception.
    PyObject* kept(PyObject* builtins) const {
        // A module's class can be changed without any dictionary changing.
        if (value_ != nullptr && valueChanges_ == changes_ && builtins == valueBuiltins_ &&
            Py_IS_TYPE(imported_, &PyModule_Type))
            return value_;
        return nullptr;
    }

  private:
    static bool prepare();
    // Called before a watched dictionary changes.
    static int dictionaryChanged(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*);
    // Changes to any watched dictionary so far; a value found at another
    // count is looked up again.
    static inline unsigned long long changes_ = 0;

    PyObject* lookUp(PyObject* builtins);
    PyObject* knownPackage(PyObject* builtins);
    PyObject* importPackage();

    const char* packageText_;
    const char* attributeText_;
    PyObject* package_ = nullptr;    // its name
    PyObject* attribute_ = nullptr;  // its name
    // The package as the last import of it left it, finished (strong).
    PyObject* imported_ = nullptr;
    // The last value found (strong), the builtins it was found under
    // (compared, not held), and the count of changes to the watched
    // dictionaries when it was found.
    PyObject* value_ = nullptr;
    PyObject* valueBuiltins_ = nullptr;
    unsigned long long valueChanges_ = 0;
};
