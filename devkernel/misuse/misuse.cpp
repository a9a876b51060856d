/*
 * Writes the kernel's misuse notices to stderr, prefixed "zrvu: ", flushing each at once so the
 * line is out before the caller continues.
 */
#include "devkernel/misuse/misuse.h"

#include <cstdio>

namespace zrdev {

void reportUnusedEntry(const char* owner, size_t index) {
    std::fprintf(stderr, "zrvu: unused %s entry %zu called\n", owner, index);
    std::fflush(stderr);
}

void reportMisuse(const char* text) {
    std::fprintf(stderr, "zrvu: %s\n", text);
    std::fflush(stderr);
}

}  // namespace zrdev
