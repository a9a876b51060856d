/*
 * Loads libraries with dlopen, finds entries with dlsym and unloads with dlclose; each failure
 * keeps the loader's reason, minus the library name, through setLoaderError.
 */
#include "platform_library.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

#include "platform_codepage.h"
#include "platform_error.h"

namespace platform {

namespace {

// The loader's messages begin with the library's name; the caller reports
// the path itself, so only the reason is kept.
void recordLoaderError(const char* message, const std::string& name) {
    std::string reason = message != nullptr ? message : "";
    const std::string prefix = name + ": ";
    // For name "libx.so" and message "libx.so: cannot open shared object file", only "cannot open
    // shared object file" is kept.
    if (!name.empty() && reason.compare(0, prefix.size(), prefix) == 0) {
        reason.erase(0, prefix.size());
    }
    setLoaderError(reason.c_str());
}

std::string libraryName(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

}  // namespace

void* loadLibrary(const char16_t* path) {
    const std::string narrow = wideToNarrow(path);
    void* handle = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        recordLoaderError(dlerror(), narrow);
    }
    return handle;
}

void* libraryEntry(void* handle, const char* name) {
    // Clearing any pending message first lets the dlerror after dlsym report only this lookup.
    dlerror();
    void* entry = dlsym(handle, name);
    if (entry == nullptr) {
        const char* message = dlerror();
        // Copied first, as the dlinfo call in libraryName may overwrite the loader's message.
        const std::string reason = message != nullptr ? message : "";
        recordLoaderError(reason.c_str(), libraryName(handle));
    }
    return entry;
}

void freeLibrary(void* handle) {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

}  // namespace platform
