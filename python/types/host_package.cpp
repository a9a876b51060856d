// A full import costs far more than the conversion of a value, and toPython
// is called once for every value of a response.  When the import would only
// find in sys.modules the package that an earlier import of it finished,
// the lookup does just that; in every other case (the package not imported
// yet, set to None or replaced, an __import__ of the program's own in the
// builtins) the import itself runs, with all its effects and errors.
//
// The class found that way stays good until one of the dictionaries it was
// read from changes: sys.modules, the package's own and the builtins that
// name __import__.  Python tells of every change to a watched dictionary, so
// a call between changes reads no dictionary at all.
#include "types/host_package.h"

#include <cstring>

#include "types/python_ref.h"

namespace {

constexpr const char* kPackage = "mivo";

struct HostPackage {
    PyObject* name = nullptr;
    PyObject* blobName = nullptr;
    PyObject* importName = nullptr;
    // The C function of the interpreter's own builtins.__import__; null when
    // it could not be found.
    PyCFunction interpreterImport = nullptr;
    // The package as the last import of it left it, finished (strong).
    PyObject* imported = nullptr;
    // The last class found, found under `blobBuiltins` (compared, not held),
    // and whether no dictionary it was read from has changed since.
    PyObject* blob = nullptr;  // strong
    PyObject* blobBuiltins = nullptr;
    bool blobCurrent = false;
    int watcher = -1;  // -1: no watcher could be had; every call looks up
    bool ready = false;
};

HostPackage host;

bool intern(PyObject*& slot, const char* text) {
    if (slot == nullptr) slot = PyUnicode_InternFromString(text);
    return slot != nullptr;
}

// Called before a watched dictionary changes; it only marks the class as
// to be looked up again.
int dictionaryChanged(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    host.blobCurrent = false;
    return 0;
}

bool prepare() {
    if (host.ready) return true;
    if (!intern(host.name, kPackage) || !intern(host.blobName, "blob") || !intern(host.importName, "__import__"))
        return false;
    // Read from the builtins module's own table, which no __import__ put in
    // the builtins' place changes.
    PyObject* builtinsModule = PyDict_GetItemString(PyImport_GetModuleDict(), "builtins");  // borrowed
    PyModuleDef* definition = builtinsModule != nullptr ? PyModule_GetDef(builtinsModule) : nullptr;
    for (PyMethodDef* method = definition != nullptr ? definition->m_methods : nullptr;
         method != nullptr && method->ml_name != nullptr; ++method) {
        if (std::strcmp(method->ml_name, "__import__") == 0) host.interpreterImport = method->ml_meth;
    }
    host.watcher = PyDict_AddWatcher(dictionaryChanged);
    PyErr_Clear();
    host.ready = true;
    return true;
}

// The __import__ an import statement of the calling code would call is the
// interpreter's own: the one of the builtins its frame uses.
bool interpreterImportIn(PyObject* builtins) {
    if (host.interpreterImport == nullptr || builtins == nullptr || !PyDict_Check(builtins)) return false;
    PyObject* function = PyDict_GetItemWithError(builtins, host.importName);  // borrowed
    return function != nullptr && PyCFunction_Check(function) &&
           PyCFunction_GET_FUNCTION(function) == host.interpreterImport;
}

// The package, when an import would give the one an earlier import
// finished; else null, with or without an exception.
PyObject* knownPackage(PyObject* builtins) {
    if (host.imported == nullptr || !interpreterImportIn(builtins)) return nullptr;
    PyObject* package = nullptr;
    if (PyDict_GetItemRef(PyImport_GetModuleDict(), host.name, &package) <= 0) return nullptr;
    if (package == host.imported) return package;
    Py_DECREF(package);
    return nullptr;
}

PyObject* importPackage() {
    PyObject* package = PyImport_ImportModule(kPackage);
    if (package == nullptr) return nullptr;
    // The import has finished (it waits for one still running elsewhere).
    Py_XSETREF(host.imported, Py_NewRef(package));
    return package;
}

// Keeps `blob`, read from a plain package's dictionary, until one of the
// dictionaries it depends on changes.
void remember(PyObject* blob, PyObject* builtins, PyObject* package) {
    if (host.watcher < 0 || PyDict_Watch(host.watcher, builtins) < 0 ||
        PyDict_Watch(host.watcher, PyImport_GetModuleDict()) < 0 ||
        PyDict_Watch(host.watcher, PyModule_GetDict(package)) < 0) {
        PyErr_Clear();
        return;
    }
    Py_XSETREF(host.blob, Py_NewRef(blob));
    host.blobBuiltins = builtins;
    host.blobCurrent = true;
}

}  // namespace

PyObject* hostBlobClass() {
    if (!prepare()) return nullptr;
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    // A module's class can be changed without any dictionary changing.
    if (host.blobCurrent && builtins == host.blobBuiltins && Py_IS_TYPE(host.imported, &PyModule_Type))
        return Py_NewRef(host.blob);
    host.blobCurrent = false;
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
    if (Py_IS_TYPE(package.get(), &PyModule_Type)) {
        PyObject* blob = nullptr;
        const int present = PyDict_GetItemRef(PyModule_GetDict(package.get()), host.blobName, &blob);
        if (present > 0 && (known || interpreterImportIn(builtins)) && package.get() == host.imported)
            remember(blob, builtins, package.get());
        if (present != 0) return blob;
    }
    return PyObject_GetAttr(package.get(), host.blobName);
}
