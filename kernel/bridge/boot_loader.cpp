/*
 * Boots the kernel library. It prepares a boot block holding a stack error buffer and a heap
 * boot-options block, lets the library search fill in the boot entry, then calls zrBoot6 with
 * installKernelTable as the callback. Every failure frees what was allocated or loaded and copies
 * a reason into the caller's buffer.
 */
#include "boot_loader.h"

#include <algorithm>
#include <cstring>

#include "boot_install.h"
#include "boot_library_search.h"
#include "platform_heap.h"
#include "platform_library.h"

namespace {

void copyErrorText(const char* text, char* errorText, uint64_t* errorLength) {
    if (errorText == nullptr || errorLength == nullptr || *errorLength == 0) {
        return;
    }
    // Cuts the text to *errorLength - 1 bytes: a length of 10 holds 9 bytes and the NUL, and the
    // length then reports 9.
    const uint64_t size = std::min<uint64_t>(std::strlen(text), *errorLength - 1);
    std::memcpy(errorText, text, size);
    errorText[size] = '\0';
    *errorLength = size;
}

// The boot-options block of the booted kernel, which may keep using it: it
// is never given back.
[[gnu::used]] void* bootOptionsInUse = nullptr;

}  // namespace

ZRHndl* bootKernel(int32_t argumentCount, const char** arguments, int32_t optionCount, const char** options,
                   char* errorText, uint64_t* errorLength) {
    // The block and its error text live for the boot call only.
    ZRBootBlock block{};
    char searchError[ZR_BOOT_ERROR_CAPACITY] = {};
    block.errorText = searchError;
    // A capacity of 0 when the caller gives no length means the search writes no error text.
    block.errorCapacity = errorLength != nullptr ? ZR_BOOT_ERROR_CAPACITY : 0;

    void* bootOptions = platform::processHeapAlloc(ZR_BOOT_OPTIONS_BYTES);
    if (bootOptions == nullptr) {
        copyErrorText("zrBoot Failure: Malloc Failure boot options", errorText, errorLength);
        return nullptr;
    }
    block.bootOptions = bootOptions;
    block.optionCount = optionCount;
    block.options = options;

    if (!locateKernelLibrary(argumentCount, arguments, &block)) {
        platform::processHeapFree(bootOptions);
        // The search's text lives in this frame's searchError, so it is copied out before
        // returning.
        copyErrorText(block.errorText, errorText, errorLength);
        return nullptr;
    }
    auto boot = reinterpret_cast<ZRBootEntry>(block.bootEntry);
    // The caller's own buffers go straight to zrBoot6, so the kernel's errors do not pass through
    // searchError.
    ZRHndl* table =
        boot(argumentCount, arguments, errorText, errorLength, &block, installKernelTable, options, optionCount);
    if (table == nullptr) {
        // A failed boot unloads the library and frees the options; on success both stay with the
        // kernel.
        platform::freeLibrary(block.libraryHandle);
        platform::processHeapFree(bootOptions);
    } else {
        bootOptionsInUse = bootOptions;
    }
    return table;
}
