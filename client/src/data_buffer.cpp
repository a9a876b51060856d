// QORDataBuffer: construction and destroy, and the varying data the setters
// append to.
#include <cstring>

#include "data_buffer_internal.h"
#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/data_buffer.h"
#include "qor/value_list.h"
#include "status.h"

using namespace qorclient;

// Data buffers with a pool of their own: construction and destroy, on the
// frame every client class shares.

namespace {

constexpr const char* kClassName = "QORDataBuffer";


// The record area's size; false when recordLength x recordCount is negative
// or does not fit in 64 bits, which must give no buffer rather than an
// area of another size.
bool recordAreaSize(int64_t recordLength, int64_t recordCount, uint64_t* size) {
    if (recordLength < 0 || recordCount < 0) return false;
    int64_t product = 0;
    if (__builtin_mul_overflow(recordLength, recordCount, &product)) return false;
    *size = static_cast<uint64_t>(product);
    return true;
}

// Builds the buffer under an attached thread; failures go into `error`.
// Null after a failure, with everything made so far released.
QORDataBuffer* buildBuffer(ZRHndl* kernel, int64_t recordLength, int64_t recordCount, const char* soptions,
                           QORError* error) {
    FrameAndPool made;
    if (!made.openFrame(kernel, kClassName, soptions, error->journal, "Could not create journal")) return nullptr;
    ZRPool* pool = made.makePool(kernel, "QORDataBuffer pool");
    if (pool == nullptr) return failConstruction(error, QOR_E_POOL, kClassName);

    auto* buffer = static_cast<QORDataBuffer*>(poolAllocZeroed(pool, sizeof(QORDataBuffer)));
    char* options = nullptr;
    if (buffer == nullptr || !copyOptionString(pool, soptions, &options)) {
        return failConstruction(error, QOR_E_ALLOC_NAMED, kClassName);
    }
    uint64_t areaSize = 0;
    if (!recordAreaSize(recordLength, recordCount, &areaSize)) return failConstruction(error, QOR_E_ALLOC);
    uint8_t* records = nullptr;
    if (areaSize > 0) {
        records = static_cast<uint8_t*>(poolAllocZeroed(pool, areaSize));
        if (records == nullptr) return failConstruction(error, QOR_E_ALLOC);
    }

    made.handOver(buffer);
    buffer->soptions = options;
    buffer->recordLength = recordLength;
    buffer->recordCount = recordCount;
    buffer->records = records;
    buffer->message.type = ZRPOB_TYPE_RESPONSE;
    buffer->message.tag = ZRPOB_TAG_DATA;
    buffer->typeTag = "databuffer";
    return buffer;
}

QORDataBuffer* makeBuffer(int64_t recordLength, int64_t recordCount, const char* soptions, QORError* given) {
    return constructWithErrorObject<QORDataBuffer>(given, soptions, [&](ZRHndl* kernel, QORError* error) {
        return buildBuffer(kernel, recordLength, recordCount, soptions, error);
    });
}

}  // namespace

QORDataBuffer* QORDataBuffer_new(int64_t recordLength, int64_t recordCount, const char* soptions, QORError* error) {
    return makeBuffer(recordLength, recordCount, soptions, error);
}

QORDataBuffer* QORDataBuffer_newNoError(int64_t recordLength, int64_t recordCount, const char* soptions) {
    return makeBuffer(recordLength, recordCount, soptions, nullptr);
}

void QORDataBuffer_destroy(QORDataBuffer* buffer) {
    if (buffer == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    QORError_destroy(buffer->ownError);
    QORValueList_destroy(buffer->sendList);
    // The varying pool was made under the buffer's journal: it goes first.
    if (buffer->varyingPool != nullptr) buffer->varyingPool->destroy(buffer->varyingPool);
    releaseFrame(buffer->locale, buffer->journal, buffer->ioDevice);
    wipeAndReleasePool(buffer, sizeof(QORDataBuffer));
}

const char* QORDataBuffer_getLastErrorMessage(QORDataBuffer* buffer) {
    return buffer == nullptr ? QOR_DESTROYED_TEXT : buffer->errorText;
}

// The varying data of a data buffer: values of any length appended to
// chunks of at least 1 MiB, so that one allocation serves many values and a
// send carries one blob per chunk rather than one per value.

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

namespace qorclient {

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

}  // namespace qorclient
