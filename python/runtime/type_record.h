// The records through which every module built by these rules describes the
// native pointer types it knows.  Modules that share the registry link their
// records into one ring and use one record per mangled name, so these layouts
// must stay the same in every such module.
#pragma once

#include <Python.h>

#include <cstddef>

namespace binding {

struct TypeRecord;

// One entry of a record's cast list: a record whose pointers may be passed
// where pointers of the owning record are expected.
struct CastEntry {
    TypeRecord* type;
    void* (*converter)(void* pointer, int* newMemory);  // null: the pointer passes unchanged
    CastEntry* next;
    CastEntry* prev;
};

// What a record carries for the Python side.  Only the Python type is used
// by this binding; the hooks stay null.
struct ClientData {
    PyObject* classObject;
    PyObject* constructorHook;
    PyObject* constructorArguments;
    PyObject* destroyHook;
    int destroyTakesArguments;
    int implicitConversion;
    PyTypeObject* pythonType;
};

struct TypeRecord {
    const char* name;          // mangled name, such as "_p_QORRequest"
    const char* displayNames;  // native names separated by "|"; the last is the short name
    TypeRecord* (*dynamicCast)(void** pointer);
    CastEntry* casts;
    void* clientData;          // a ClientData, or null
    int ownsClientData;        // 1: freed with the registry
};

// A module's entry in the registry ring.
struct ModuleRecord {
    TypeRecord** types;        // the records in use, in table order, null-terminated
    std::size_t count;
    ModuleRecord* next;        // the next module sharing the registry; itself when alone
    TypeRecord** initialTypes; // the module's own records, sorted by name
    CastEntry** initialCasts;  // the cast list of each own record
    void* clientData;
};

// The short name of a record: the text after the last "|" of its display
// names, else its name; "unknown" without a record.
const char* shortTypeName(const TypeRecord* record);

inline PyTypeObject* pythonTypeOf(const TypeRecord* record) {
    if (record == nullptr || record->clientData == nullptr) return nullptr;
    return static_cast<ClientData*>(record->clientData)->pythonType;
}

}  // namespace binding
