// The process heap, in place of HeapAlloc and HeapFree on GetProcessHeap().
#pragma once

#include <cstddef>

namespace platform {

// A block that is not cleared, or null.
void* processHeapAlloc(size_t size);
void processHeapFree(void* block);

}  // namespace platform
