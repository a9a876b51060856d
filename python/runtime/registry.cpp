/*
 * Keeps the process-wide registry: each module's ModuleRecord is linked in a ring through next,
 * and the first module's record is published as a capsule, so later modules find it with
 * PyCapsule_Import and splice in after it. joinRegistry must run before joinedModule,
 * findTypeRecord or charTypeRecord can answer. On a module's first join, shareRecords points its
 * entries at any record another module already has under the same mangled name and builds the cast
 * lists. makeRuntimeState makes the type cache; until then findTypeRecord searches the ring
 * directly.
 */
#include "runtime/registry.h"

#include <cstdlib>
#include <cstring>

namespace binding {
namespace {

ModuleRecord* thisModule = nullptr;
PyObject* thisString = nullptr;
// Maps a name to a capsule around the record found, holding found records only.
PyObject* typeCache = nullptr;

// Do-while because start is itself a member; in a ring of one, next == start ends it after one
// step. start must lie on a closed ring.
bool inRing(ModuleRecord* start, ModuleRecord* wanted) {
    ModuleRecord* module = start;
    do {
        if (module == wanted) return true;
        module = module->next;
    } while (module != start);
    return false;
}

// Each module's table is sorted by mangled name, so it is searched by halving.
TypeRecord* findByMangledName(const ModuleRecord* module, const char* name) {
    std::size_t low = 0;
    std::size_t high = module->count;
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        TypeRecord* record = module->types[middle];
        if (record == nullptr) return nullptr;
        int order = std::strcmp(name, record->name);
        if (order == 0) return record;
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

// True when `name` equals one of the "|"-separated display names.
bool hasDisplayName(const TypeRecord* record, const char* name) {
    if (record->displayNames == nullptr) return false;
    // The length test keeps a prefix from matching: with "int|MyInt", the name "My" fails on both
    // parts, while "MyInt" matches the second.
    std::size_t length = std::strlen(name);
    const char* part = record->displayNames;
    while (true) {
        const char* end = std::strchr(part, '|');
        std::size_t partLength = end != nullptr ? static_cast<std::size_t>(end - part) : std::strlen(part);
        if (partLength == length && std::strncmp(part, name, length) == 0) return true;
        if (end == nullptr) return false;
        part = end + 1;
    }
}

}  // namespace

// Mangled names are searched in every module before any display name, so a mangled match anywhere
// beats a display-name match in this module. The first loop leaves module back at thisModule for
// the second.
TypeRecord* findTypeRecordInRing(const char* name) {
    if (thisModule == nullptr) return nullptr;
    ModuleRecord* module = thisModule;
    do {
        if (TypeRecord* record = findByMangledName(module, name)) return record;
        module = module->next;
    } while (module != thisModule);
    do {
        for (std::size_t i = 0; i < module->count; ++i) {
            if (module->types[i] != nullptr && hasDisplayName(module->types[i], name)) return module->types[i];
        }
        module = module->next;
    } while (module != thisModule);
    return nullptr;
}

namespace {

// The same name in the other modules of the ring.
TypeRecord* findInOtherModules(const ModuleRecord* self, const char* name) {
    // Starts at self->next, so this module's own table is never searched.
    for (ModuleRecord* module = self->next; module != self; module = module->next) {
        if (TypeRecord* record = findByMangledName(module, name)) return record;
    }
    return nullptr;
}

bool castListHas(const TypeRecord* record, const TypeRecord* type) {
    for (CastEntry* entry = record->casts; entry != nullptr; entry = entry->next) {
        if (entry->type == type) return true;
    }
    return false;
}

// Inserts at the front of the doubly linked list that acceptingCast later walks and reorders.
void pushCast(TypeRecord* record, CastEntry* entry) {
    entry->prev = nullptr;
    entry->next = record->casts;
    if (record->casts != nullptr) record->casts->prev = entry;
    record->casts = entry;
}

// Settles which record each own entry uses: the one another module of the
// ring already has under the same name, else this module's own.
void shareRecords(ModuleRecord& module) {
    for (std::size_t i = 0; i < module.count; ++i) {
        TypeRecord* own = module.initialTypes[i];
        TypeRecord* type = own;
        // The found record keeps its clientData unless this module brings a non-null one.
        if (TypeRecord* found = findInOtherModules(&module, own->name)) {
            if (own->clientData != nullptr) found->clientData = own->clientData;
            type = found;
        }
        for (CastEntry* entry = module.initialCasts[i]; entry->type != nullptr; ++entry) {
            bool skip = false;
            // With its own record, an entry naming a type another module already has is redirected
            // to that record; with a shared record, an entry whose type is already listed is
            // skipped, so no type appears twice. A null type ends each module's cast entries.
            if (TypeRecord* other = findInOtherModules(&module, entry->type->name)) {
                if (type == own) {
                    entry->type = other;
                } else {
                    skip = castListHas(type, other);
                }
            }
            if (!skip) pushCast(type, entry);
        }
        module.types[i] = type;
    }
    module.types[module.count] = nullptr;
}

// Frees only clientData that a record owns, across every module of the ring. The type cache is
// left as it is.
void releaseRegistry(PyObject* capsule) {
    auto* head = static_cast<ModuleRecord*>(PyCapsule_GetPointer(capsule, kRegistryCapsuleName));
    if (head == nullptr) {
        PyErr_Clear();
        return;
    }
    ModuleRecord* module = head;
    do {
        for (std::size_t i = 0; i < module->count; ++i) {
            TypeRecord* record = module->types[i];
            if (record != nullptr && record->ownsClientData && record->clientData != nullptr) {
                std::free(record->clientData);
                record->clientData = nullptr;
            }
        }
        module = module->next;
    } while (module != head);
    Py_CLEAR(thisString);
}

int createRegistry(ModuleRecord& module) {
    PyObject* holder = PyImport_AddModuleRef(kRegistryModuleName);
    if (holder == nullptr) return -1;
    PyObject* capsule = PyCapsule_New(&module, kRegistryCapsuleName, releaseRegistry);
    if (capsule == nullptr) {
        Py_DECREF(holder);
        return -1;
    }
    // PyModule_Add takes the capsule's reference even when it fails; the capsule points at module,
    // which must outlive it.
    int result = PyModule_Add(holder, "type_pointer_capsule", capsule);
    Py_DECREF(holder);
    return result;
}

}  // namespace

// Each part is made at most once, so after a failure a second call makes only what is still
// missing.
int makeRuntimeState() {
    if (thisString == nullptr) {
        thisString = PyUnicode_InternFromString("this");
        if (thisString == nullptr) return -1;
    }
    if (typeCache == nullptr) {
        typeCache = PyDict_New();
        if (typeCache == nullptr) return -1;
    }
    return 0;
}

PyObject* cachedThisString() { return thisString; }

// Returns 0 without change when this module is already in the ring. shareRecords runs only on the
// first join and after splicing, so that other modules are visible; with no other module it still
// builds this module's cast lists.
int joinRegistry(ModuleRecord& module) {
    bool firstTime = thisModule == nullptr;
    if (firstTime) {
        module.next = &module;
        for (std::size_t i = 0; i < module.count; ++i) module.types[i] = module.initialTypes[i];
        module.types[module.count] = nullptr;
        thisModule = &module;
    }
    auto* head = static_cast<ModuleRecord*>(PyCapsule_Import(kRegistryCapsuleName, 0));
    if (head == nullptr) {
        PyErr_Clear();
        if (createRegistry(module) < 0) return -1;
    } else {
        if (inRing(head, &module)) return 0;
        module.next = head->next;
        head->next = &module;
    }
    if (firstTime) shareRecords(module);
    return 0;
}

ModuleRecord* joinedModule() { return thisModule; }

// Names that no module knows are never cached and are searched again on every call. Any failure of
// the cache itself is cleared and the lookup carries on.
TypeRecord* findTypeRecord(const char* name) {
    if (typeCache == nullptr) return findTypeRecordInRing(name);
    PyObject* key = PyUnicode_FromString(name);
    if (key == nullptr) {
        PyErr_Clear();
        return findTypeRecordInRing(name);
    }
    // A cache that cannot answer or store is no failure of the lookup itself.
    TypeRecord* record = nullptr;
    PyObject* cached = PyDict_GetItemWithError(typeCache, key);
    if (cached != nullptr) {
        record = static_cast<TypeRecord*>(PyCapsule_GetPointer(cached, nullptr));
        if (record == nullptr) PyErr_Clear();
    } else {
        if (PyErr_Occurred()) PyErr_Clear();
        record = findTypeRecordInRing(name);
        if (record != nullptr) {
            PyObject* capsule = PyCapsule_New(record, nullptr, nullptr);
            if (capsule == nullptr || PyDict_SetItem(typeCache, key, capsule) < 0) PyErr_Clear();
            Py_XDECREF(capsule);
        }
    }
    Py_DECREF(key);
    return record;
}

// A miss is kept as well: if no module knows "_p_char" at the first call, later calls return null
// even after one joins.
TypeRecord* charTypeRecord() {
    static bool looked = false;
    static TypeRecord* record = nullptr;
    if (!looked) {
        record = findTypeRecord("_p_char");
        looked = true;
    }
    return record;
}

}  // namespace binding
