/*
 * Boot and shutdown entry points of the development kernel. zrBoot6 sets checked mode from the
 * environment, stores the library handle from the boot block and installs the table.
 * shutdownKernel uninstalls the table and gives that handle back.
 */
#include "devkernel/core/boot.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "devkernel/core/kernel_table.h"
#include "devkernel/memory/checked_memory.h"

namespace zrdev {
namespace {

std::atomic<void*> libraryHandle{nullptr};

// Only the exact value 1 enables the flag; unset, empty or any other text leaves it off.
bool environmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Copies the text into the caller's buffer, cut to its capacity (the
// in-value of errorLength) with room for the NUL; errorLength becomes the
// number of bytes copied.
void reportBootFailure(const char* text, char* errorText, uint64_t* errorLength) {
    if (errorText == nullptr || errorLength == nullptr) return;
    uint64_t capacity = *errorLength;
    // With capacity 10 and a 38-byte text, 9 bytes are copied and errorLength becomes 9; capacity
    // 0 writes nothing.
    if (capacity == 0) return;
    size_t length = std::strlen(text);
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(errorText, text, length);
    errorText[length] = '\0';
    *errorLength = length;
}

}  // namespace

ZRStatus shutdownKernel(ZRHndl*, ZRInstallCallback install, void** handle) {
    if (install != nullptr) install(nullptr);
    // exchange clears the stored handle, so a second shutdown hands back null.
    if (handle != nullptr) *handle = libraryHandle.exchange(nullptr);
    return ZR_OK;
}

ZRStatus control(int32_t, int32_t, uint32_t) { return ZR_OK; }

}  // namespace zrdev

extern "C" __attribute__((visibility("default"))) ZRHndl* zrBoot6(
    int32_t argumentCount, const char** arguments, char* errorText, uint64_t* errorLength,
    ZRBootBlock* block, ZRInstallCallback install, const char** options, int32_t optionCount) {
    if (install == nullptr) {
        zrdev::reportBootFailure("zrBoot6: no install callback was given", errorText, errorLength);
        return nullptr;
    }
    zrdev::setCheckedMode(zrdev::environmentFlag("ZRDEV_CHECKED"));
    zrdev::libraryHandle.store(block != nullptr ? block->libraryHandle : nullptr);
    ZRHndl* table = zrdev::kernelTable();
    install(table);
    return table;
}

// Compile-time check that zrBoot6 has exactly the ZRBootEntry type.
static_assert(std::is_same_v<decltype(&zrBoot6), ZRBootEntry>);
