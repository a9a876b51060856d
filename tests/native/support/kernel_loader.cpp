/*
 * Opens the kernel library once per process and looks up its boot export once, each through a
 * function-local static. bootKernel boots through that export with recordInstall as the install
 * callback, which appends every table it gets to one process-wide list.
 */
#include "kernel_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace devkernel_test {

void* libraryHandle() {
    static void* handle = [] {
        void* loaded = dlopen(ZRVU_PATH, RTLD_NOW | RTLD_LOCAL);
        if (loaded == nullptr) {
            ADD_FAILURE() << "cannot load " << ZRVU_PATH << ": " << dlerror();
            // Stops the process, as every later lookup and boot needs the handle.
            std::abort();
        }
        return loaded;
    }();
    return handle;
}

ZRBootEntry bootEntry() {
    static ZRBootEntry entry = reinterpret_cast<ZRBootEntry>(dlsym(libraryHandle(), "zrBoot6"));
    return entry;
}

std::vector<ZRHndl*>& installedTables() {
    static std::vector<ZRHndl*> tables;
    return tables;
}

int32_t recordInstall(ZRHndl* table) {
    installedTables().push_back(table);
    return 0;
}

ZRHndl* bootKernel() {
    static char errorText[256];
    uint64_t errorLength = sizeof errorText;
    ZRBootBlock block{};
    block.libraryHandle = libraryHandle();
    const char* options[] = {"delaylaunch", "noauth"};
    // Boots with no arguments, a 256-byte error buffer, the two options and the handle in the
    // block; on failure the error text is reported and null returned.
    ZRHndl* table = bootEntry()(0, nullptr, errorText, &errorLength, &block, recordInstall, options, 2);
    if (table == nullptr) ADD_FAILURE() << "boot failed: " << errorText;
    return table;
}

uint64_t callSlot(const void* object, size_t index) {
    using NoArguments = uint64_t (*)();
    NoArguments entry;
    // Reads the pointer stored at byte index * sizeof(void*) with memcpy, so the slot need not be
    // aligned for a function pointer; index 2 reads bytes 16 to 23 on a 64-bit build.
    std::memcpy(&entry, static_cast<const char*>(object) + index * sizeof(void*), sizeof entry);
    return entry();
}

}  // namespace devkernel_test
