// The varying data of a data buffer: values of any length appended to
// chunks of at least 1 MiB, so that one allocation serves many values and a
// send carries one blob per chunk rather than one per value.
#include <cstring>

#include "data_buffer_parts.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/status.h"

namespace {

constexpr uint64_t kMinimumChunkRoom = 1048576;
constexpr uint64_t kBlockGranule = 65536;

bool ensureVaryingPool(QORDataBuffer* buffer) {
    if (buffer->varyingPool != nullptr) return true;
    buffer->varyingPool = createClassPool(kernelTable, buffer->journal, "MIVO VaryingDataBuffer pool");
    return buffer->varyingPool != nullptr;
}

// A chunk with room for at least `length` bytes, appended to the chain.
QORVaryingChunk* startChunk(QORDataBuffer* buffer, uint64_t length) {
    const uint64_t room = length > kMinimumChunkRoom ? length : kMinimumChunkRoom;
    // Each block is sized for its own chunk only; sizes that would wrap
    // around cannot be had at all.
    if (room > UINT64_MAX - sizeof(QORVaryingChunk) - kBlockGranule) return nullptr;
    const uint64_t blockSize = (room + sizeof(QORVaryingChunk) + kBlockGranule - 1) / kBlockGranule * kBlockGranule;
    auto* chunk = static_cast<QORVaryingChunk*>(poolAllocZeroed(buffer->varyingPool, blockSize));
    if (chunk == nullptr) return nullptr;
    chunk->size = blockSize;
    if (buffer->lastChunk == nullptr) {
        buffer->firstChunk = chunk;
    } else {
        buffer->lastChunk->next = chunk;
    }
    buffer->lastChunk = chunk;
    buffer->chunkRoom = room;
    buffer->chunkOffset = 0;
    buffer->chunkCount += 1;
    return chunk;
}

}  // namespace

ZRStatus appendVaryingValue(QORDataBuffer* buffer, const void* bytes, uint64_t length, uint64_t* position) {
    if (!ensureVaryingPool(buffer)) {
        reportStatus(buffer, QOR_E_POOL, "VaryingDataBufferPool");
        return QOR_E_POOL;
    }
    // An exactly full chunk takes no further value, not even an empty one.
    if (buffer->chunkRoom == 0 || buffer->chunkRoom < length) {
        if (startChunk(buffer, length) == nullptr) {
            reportStatus(buffer, QOR_E_ALLOC_NAMED, "VaryingDataBuffer");
            return QOR_E_ALLOC_NAMED;
        }
    }
    QORVaryingChunk* chunk = buffer->lastChunk;
    if (length > 0) std::memcpy(chunkData(chunk) + chunk->used, bytes, length);
    *position = buffer->chunkOffset;
    chunk->used += length;
    buffer->chunkOffset += length;
    buffer->chunkRoom -= length;
    return QOR_OK;
}

void dropVaryingData(QORDataBuffer* buffer) {
    // Released rather than only emptied: a pool the buffer forgets would
    // stay with its journal until the buffer ends, one per send.
    if (buffer->varyingPool != nullptr) buffer->varyingPool->destroy(buffer->varyingPool);
    buffer->varyingPool = nullptr;
    buffer->chunkRoom = 0;
    buffer->chunkCount = 0;
    buffer->firstChunk = nullptr;
    buffer->lastChunk = nullptr;
    buffer->chunkOffset = 0;
}
