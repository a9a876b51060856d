/*
 * Serves protobuf-c's allocations during an unpack. Requests under 4096 bytes, or all of them when
 * there is no pool, are carved from malloc chunks that the object frees in its destructor. Larger
 * ones come from the pool and are tracked, so the destructor frees them too unless adopt hands
 * them to a record. unpackInto checks nesting depth before unpacking.
 */
#include "devkernel/pob_unpack_memory.h"

#include <algorithm>
#include <cstdlib>

#include "devkernel/pob_wire_depth.h"
#include "devkernel/pools.h"

namespace zrdev {
namespace {

// From this size on a block comes from the pool, where a record may keep it.
constexpr size_t poolBlockBytes = 4096;
constexpr size_t firstChunkBytes = 16 * 1024;
constexpr size_t largestChunkBytes = 1024 * 1024;
constexpr size_t alignment = 16;

}  // namespace

// Chunks start at 16 KiB and double with each new one, up to 1 MiB.
UnpackMemory::UnpackMemory(ZRPool* pool) : pool_(pool), nextChunkBytes_(firstChunkBytes) {
    allocator_.alloc = &UnpackMemory::allocate;
    allocator_.free = &UnpackMemory::release;
    allocator_.allocator_data = this;
}

UnpackMemory::~UnpackMemory() {
    for (void* block : poolBlocks_) freeMemory(block);
    for (uint8_t* chunk : chunks_) std::free(chunk);
}

// Called from protobuf-c, which no exception may cross: running out of
// memory is a null block.
void* UnpackMemory::allocate(void* self, size_t size) {
    auto* memory = static_cast<UnpackMemory*>(self);
    try {
        if (memory->pool_ == nullptr || size < poolBlockBytes) return memory->fromChunks(size);
        if (size == SIZE_MAX) return nullptr;
        auto* block = static_cast<uint8_t*>(memory->pool_->alloc(memory->pool_, size + 1, 0));
        if (block == nullptr) return nullptr;
        // The extra byte, set to zero, leaves the block NUL-terminated past its size bytes.
        block[size] = 0;
        try {
            memory->poolBlocks_.insert(block);
        } catch (...) {
            freeMemory(block);
            // The rethrow reaches the outer catch, which turns it into a null block.
            throw;
        }
        return block;
    } catch (...) {
        return nullptr;
    }
}

void* UnpackMemory::fromChunks(size_t size) {
    if (size > SIZE_MAX - alignment) return nullptr;
    // Rounds up to a multiple of 16: a request for 20 bytes takes 32.
    size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (static_cast<size_t>(end_ - next_) < rounded) {
        // A new chunk is at least the request's size; whatever remained of the previous one stays
        // unused.
        size_t bytes = std::max(nextChunkBytes_, rounded);
        auto* chunk = static_cast<uint8_t*>(std::malloc(bytes));
        if (chunk == nullptr) return nullptr;
        try {
            chunks_.push_back(chunk);
        } catch (...) {
            std::free(chunk);
            throw;
        }
        next_ = chunk;
        end_ = chunk + bytes;
        if (nextChunkBytes_ < largestChunkBytes) nextChunkBytes_ *= 2;
    }
    void* block = next_;
    next_ += rounded;
    return block;
}

bool UnpackMemory::adopt(const void* data) {
    // True only for a tracked pool block, which the destructor then no longer frees.
    return !poolBlocks_.empty() && poolBlocks_.erase(const_cast<void*>(data)) > 0;
}

ProtobufCMessage* unpackInto(UnpackMemory& memory, const ProtobufCMessageDescriptor* descriptor,
                             const uint8_t* data, size_t length) {
    if ((data == nullptr && length > 0) || !nestingIsWithinLimit(descriptor, data, length)) return nullptr;
    // A failed unpack gives its blocks back through the allocator, which
    // leaves them to `memory`.
    return protobuf_c_message_unpack(descriptor, memory.allocator(), length, data);
}

}  // namespace zrdev
