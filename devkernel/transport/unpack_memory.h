// The memory protobuf-c unpacks one message into, on its way to the records
// in the caller's pool.  The message's structs and arrays are cut from
// chunks that all go at once when this object does, so nothing is freed
// piece by piece.  A large block (a long text or byte string, or a long
// array) comes from the caller's pool instead, with a NUL byte after it: the
// record of a text or blob may then keep that block as its own (`adopt`)
// instead of copying it once more; whatever is not adopted goes back to the
// pool with this object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "devkernel/memory/bump_arena.h"
#include "kernel/zr_abi.h"
#include "qor.pb-c.h"

namespace zrdev {

class UnpackMemory {
public:
    // Without a pool, large blocks are chunks too, and nothing is adopted.
    explicit UnpackMemory(ZRPool* pool);
    ~UnpackMemory();
    UnpackMemory(const UnpackMemory&) = delete;
    UnpackMemory& operator=(const UnpackMemory&) = delete;

    ProtobufCAllocator* allocator() { return &allocator_; }

    // True when `data` starts a large block from the pool that nothing has
    // adopted yet: it is then the caller's, with a NUL byte after the
    // `length` it was asked for.
    bool adopt(const void* data);

private:
    static void* allocate(void* self, size_t size);
    static void release(void*, void*) {}

    ZRPool* pool_;
    ProtobufCAllocator allocator_;
    BumpArena<2048> small_;
    std::unordered_set<void*> poolBlocks_;   // not adopted yet
};

// protobuf-c's unpack of `descriptor` into `memory`, after the nesting
// check: null for bytes that are no such message or nest too deep.  The
// message lives as long as `memory`.
ProtobufCMessage* unpackInto(UnpackMemory& memory, const ProtobufCMessageDescriptor* descriptor,
                             const uint8_t* data, size_t length);

}  // namespace zrdev
