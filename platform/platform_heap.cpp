/*
 * Maps the process heap straight onto malloc and free.
 */
#include "platform_heap.h"

#include <cstdlib>

namespace platform {

void* processHeapAlloc(size_t size) { return std::malloc(size); }

void processHeapFree(void* block) { std::free(block); }

}  // namespace platform
