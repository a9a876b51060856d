/*
 * Plain constructors' records are zero-filled heap memory from calloc, given back with free.
 */
#include "runtime/heap_record.h"

#include <cstdlib>

namespace binding {

void* allocateHeapRecord(std::size_t size) { return std::calloc(1, size); }

void releaseHeapRecord(void* record) { std::free(record); }

}  // namespace binding
