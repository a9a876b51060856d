// A full import costs far more than the conversion of a value, and toPython
// looks its package up for every value it converts, each item of a list
// included.  When the import would only
// find in sys.modules the package that an earlier import of it finished,
// the lookup does just that; in every other case (the package not imported
// yet, set to None or replaced, an __import__ of the program's own in the
// builtins) the import itself runs, with all its effects and errors.
//
// The value found that way stays good until one of the dictionaries it was
// read from changes: sys.modules, the package's own and the builtins that
// name __import__.  Python tells of every change to a watched dictionary, so
// a call between changes reads no dictionary at all: it compares the count
// of changes with the one its value was found at.
#include "types/imported_attribute.h"

#include <cstring>

#include "types/python_ref.h"

namespace {

struct Watching {
    PyObject* importName = nullptr;
    // The C function of the interpreter's own builtins.__import__; null when
    // it could not be found.
    PyCFunction interpreterImport = nullptr;
    int watcher = -1;  // -1: no watcher could be had; every call looks up
    bool ready = false;
};

Watching watching;

bool intern(PyObject*& slot, const char* text) {
    if (slot == nullptr) slot = PyUnicode_InternFromString(text);
    return slot != nullptr;
}

// The __import__ an import statement of the calling code would call is the
// interpreter's own: the one of the builtins its frame uses.
bool interpreterImportIn(PyObject* builtins) {
    if (watching.interpreterImport == nullptr || builtins == nullptr || !PyDict_Check(builtins)) return false;
    PyObject* function = PyDict_GetItemWithError(builtins, watching.importName);  // borrowed
    return function != nullptr && PyCFunction_Check(function) &&
           PyCFunction_GET_FUNCTION(function) == watching.interpreterImport;
}

bool watch(PyObject* dictionary) { return PyDict_Watch(watching.watcher, dictionary) == 0; }

}  // namespace

int ImportedAttribute::dictionaryChanged(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    ++changes_;
    return 0;
}

bool ImportedAttribute::prepare() {
    if (watching.ready) return true;
    if (!intern(watching.importName, "__import__")) return false;
    // Read from the builtins module's own table, which no __import__ put in
    // the builtins' place changes.
    PyObject* builtinsModule = PyDict_GetItemString(PyImport_GetModuleDict(), "builtins");  // borrowed
    PyModuleDef* definition = builtinsModule != nullptr ? PyModule_GetDef(builtinsModule) : nullptr;
    for (PyMethodDef* method = definition != nullptr ? definition->m_methods : nullptr;
         method != nullptr && method->ml_name != nullptr; ++method) {
        if (std::strcmp(method->ml_name, "__import__") == 0) watching.interpreterImport = method->ml_meth;
    }
    watching.watcher = PyDict_AddWatcher(dictionaryChanged);
    PyErr_Clear();
    watching.ready = true;
    return true;
}

// The package, when an import would give the one an earlier import
// finished; else null, with or without an exception.
PyObject* ImportedAttribute::knownPackage(PyObject* builtins) {
    if (imported_ == nullptr || !interpreterImportIn(builtins)) return nullptr;
    PyObject* package = nullptr;
    if (PyDict_GetItemRef(PyImport_GetModuleDict(), package_, &package) <= 0) return nullptr;
    if (package == imported_) return package;
    Py_DECREF(package);
    return nullptr;
}

PyObject* ImportedAttribute::importPackage() {
    PyObject* package = PyImport_ImportModule(packageText_);
    if (package == nullptr) return nullptr;
    // The import has finished (it waits for one still running elsewhere).
    Py_XSETREF(imported_, Py_NewRef(package));
    return package;
}

PyObject* ImportedAttribute::lookUp(PyObject* builtins) {
    PyObject* found = knownPackage(builtins);
    const bool known = found != nullptr;
    if (!known) {
        PyErr_Clear();
        found = importPackage();
        if (found == nullptr) return nullptr;
    }
    PyRef package(found);
    // A plain module's attribute is the entry of its dictionary, when there
    // is one; anything else goes through the attribute lookup.
    if (!Py_IS_TYPE(package.get(), &PyModule_Type)) return PyObject_GetAttr(package.get(), attribute_);
    PyObject* value = nullptr;
    const int present = PyDict_GetItemRef(PyModule_GetDict(package.get()), attribute_, &value);
    if (present == 0) return PyObject_GetAttr(package.get(), attribute_);
    if (present < 0) return nullptr;
    // Kept when a later call may take it without looking: the package is the
    // one an import gives under these builtins, and every dictionary read
    // is watched.
    const unsigned long long changes = changes_;
    if (watching.watcher >= 0 && package.get() == imported_ && (known || interpreterImportIn(builtins)) &&
        watch(builtins) && watch(PyImport_GetModuleDict()) && watch(PyModule_GetDict(package.get()))) {
        Py_XSETREF(value_, Py_NewRef(value));
        valueBuiltins_ = builtins;
        valueChanges_ = changes;
    }
    PyErr_Clear();
    return value;
}

PyObject* ImportedAttribute::get(PyObject* builtins) {
    if (PyObject* value = kept(builtins)) return Py_NewRef(value);
    if (!prepare() || !intern(package_, packageText_) || !intern(attribute_, attributeText_)) return nullptr;
    return lookUp(builtins);
}
