// The type registry shared by every module built by these rules: a capsule
// in the module "swig_runtime_data4" that holds the first module's record,
// from which all modules form a ring, and the lookup of records by name.
#pragma once

#include <Python.h>

#include "runtime/type_record.h"

namespace binding {

inline constexpr const char* kRegistryModuleName = "swig_runtime_data4";
inline constexpr const char* kRegistryCapsuleName = "swig_runtime_data4.type_pointer_capsule";

// Joins (or creates) the registry and fills `module.types` with the records
// in use.  0 on success; -1 with an exception set.
int joinRegistry(ModuleRecord& module);

// This module's record once it has joined.
ModuleRecord* joinedModule();

// The record of that mangled or display name in the ring, through the type
// cache; null when no module of the ring knows it.
TypeRecord* findTypeRecord(const char* name);

// The same search without the type cache.
TypeRecord* findTypeRecordInRing(const char* name);

// "_p_char", looked up once and kept, found or not.
TypeRecord* charTypeRecord();

// The interned "this" and the type cache: made once per process.
int makeRuntimeState();
PyObject* cachedThisString();

}  // namespace binding
