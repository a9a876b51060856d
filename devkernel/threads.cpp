/*
 * Nested thread attachment: each attach raises a thread-local depth and marks the caller's
 * context, and each detach checks that mark, clears the context and lowers the depth. While
 * ZRDEV_FAIL_ATTACH is exactly "1", every attach fails; the variable is read afresh on each
 * attach.
 */
#include "devkernel/threads.h"

#include <cstdlib>
#include <cstring>

#include "devkernel/misuse.h"

namespace zrdev {
namespace {

constexpr uint64_t attachedMagic = 0x6863617474417672ull;  // "rvAttach"

thread_local int depth = 0;

bool attachRefused() {
    const char* value = std::getenv("ZRDEV_FAIL_ATTACH");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

int32_t attachThread(ZRHndl*, ZRThreadContext* context, int32_t, const char*) {
    // A refused attach leaves both the context and the depth untouched.
    if (context == nullptr || attachRefused()) return 0;
    ++depth;
    context->word[0] = attachedMagic;
    context->word[1] = static_cast<uint64_t>(depth);
    return 1;
}

void detachThread(ZRHndl*, ZRThreadContext* context) {
    if (context == nullptr || context->word[0] != attachedMagic) {
        reportMisuse("detachThread given a context that is not attached");
        return;
    }
    *context = ZRThreadContext{};
    // The depth is per thread while the mark is not, so a context marked on another thread can
    // reach here with this thread's depth at 0.
    if (depth > 0) --depth;
}

int attachDepth() { return depth; }

}  // namespace zrdev
