// Records that a plain constructor makes: zero-filled memory from the heap,
// with no pool of its own, given back by the binding after its destroy.
#pragma once

#include <cstddef>

namespace binding {

void* allocateHeapRecord(std::size_t size);
void releaseHeapRecord(void* record);

}  // namespace binding
