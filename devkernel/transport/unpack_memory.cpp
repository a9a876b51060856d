#include "devkernel/transport/unpack_memory.h"


#include "devkernel/memory/pools.h"
#include "devkernel/transport/wire_depth.h"

namespace zrdev {
namespace {

// From this size on a block comes from the pool, where a record may keep it.
constexpr size_t poolBlockBytes = 4096;

}  // namespace

UnpackMemory::UnpackMemory(ZRPool* pool) : pool_(pool) {
    allocator_.alloc = &UnpackMemory::allocate;
    allocator_.free = &UnpackMemory::release;
    allocator_.allocator_data = this;
}

UnpackMemory::~UnpackMemory() {
    for (void* block : poolBlocks_) freeMemory(block);
}

// Called from protobuf-c, which no exception may cross: running out of
// memory is a null block.
void* UnpackMemory::allocate(void* self, size_t size) {
    auto* memory = static_cast<UnpackMemory*>(self);
    try {
        if (memory->pool_ == nullptr || size < poolBlockBytes) return memory->small_.take(size);
        if (size == SIZE_MAX) return nullptr;
        auto* block = static_cast<uint8_t*>(memory->pool_->alloc(memory->pool_, size + 1, 0));
        if (block == nullptr) return nullptr;
        block[size] = 0;
        try {
            memory->poolBlocks_.insert(block);
        } catch (...) {
            freeMemory(block);
            throw;
        }
        return block;
    } catch (...) {
        return nullptr;
    }
}

bool UnpackMemory::adopt(const void* data) {
    return !poolBlocks_.empty() && poolBlocks_.erase(const_cast<void*>(data)) > 0;
}

ProtobufCMessage* unpackInto(UnpackMemory& memory, const ProtobufCMessageDescriptor* descriptor,
                             const uint8_t* data, size_t length) {
    if (data == nullptr && length > 0) return nullptr;
    // Every level of nesting takes at least two bytes (a key and a length),
    // so a message shorter than this cannot nest too deep.
    if (length >= 2 * static_cast<size_t>(maxMessageNesting) && !nestingIsWithinLimit(descriptor, data, length)) {
        return nullptr;
    }
    // A failed unpack gives its blocks back through the allocator, which
    // leaves them to `memory`.
    return protobuf_c_message_unpack(descriptor, memory.allocator(), length, data);
}

}  // namespace zrdev
