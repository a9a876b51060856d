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
    PyObject* get();

  private:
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
