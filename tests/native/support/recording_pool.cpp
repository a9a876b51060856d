/*
 * Backs a kernel-shaped pool with the C heap. The Frame inside the object points back at its
 * owner, so the static entries get the RecordingPool from the ZRPool they are given, record each
 * request and keep every live block in a set. Blocks still live are freed when the kernel destroys
 * the pool or when the object goes away.
 */
#include "recording_pool.h"

#include <cstdlib>
#include <cstring>

RecordingPool::RecordingPool(std::string name) : name_(std::move(name)) {
    frame_.owner = this;
    frame_.alloc = allocate;
    frame_.free = freeBlock;
    frame_.destroy = destroy;
}

RecordingPool::~RecordingPool() { freeAll(); }

void RecordingPool::release(void* block) { freeBlock(&frame_, block); }

void RecordingPool::freeAll() {
    for (void* block : live_) {
        std::free(block);
    }
    live_.clear();
}

void* RecordingPool::allocate(ZRPool* pool, uint64_t size, uint32_t flags) {
    // The cast holds only for a ZRPool that is the base of a Frame, that is one made by this
    // class.
    RecordingPool* self = static_cast<Frame*>(pool)->owner;
    self->sizes.push_back(size);
    self->flags.push_back(flags);
    // A refused request is still recorded in sizes and flags.
    if (self->failAllocations) {
        return nullptr;
    }
    // malloc(0) gives a block of no bytes of its own, which the sanitizer
    // guards like any other.
    void* block = std::malloc(size);
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, (flags & ZR_ALLOC_ZERO) != 0 ? 0 : 0xA5, size);
    self->live_.insert(block);
    return block;
}

void RecordingPool::freeBlock(ZRPool* pool, void* block) {
    RecordingPool* self = static_cast<Frame*>(pool)->owner;
    if (self->live_.erase(block) == 1) {
        std::free(block);
    } else {
        std::abort();  // not a block of this pool
    }
}

void RecordingPool::destroy(ZRPool* pool) {
    RecordingPool* self = static_cast<Frame*>(pool)->owner;
    self->freeAll();
    self->destroyed_ = true;
}
