// Memory pools: every block carries a small header naming its pool, so that
// a block can be given back on its own (ZRPool.free or ZRHndl.freeMemory)
// and the pool's later reset or destroy does not free it a second time.
// Blocks of up to 1 KiB are cut one after the other from chunks the pool
// owns, and a freed one serves the pool's next block of its size; larger
// blocks, and every block in checking mode, have an allocation of their own.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

namespace zrdev {

ZRPool* createPool(ZRHndl* kernel, const ZRPoolDescriptor* descriptor, ZRJournal* parent,
                   const char* name);
void freeMemory(void* block);
ZRPool* getScratchPool(ZRHndl* kernel);
void releaseScratchPool(ZRHndl* kernel, ZRPool* pool);

// A block of no pool, for memory that the kernel or an extension hands to a
// caller who gives it back with ZRHndl.freeMemory.
void* allocateLooseBlock(uint64_t size, uint32_t flags);

}  // namespace zrdev
