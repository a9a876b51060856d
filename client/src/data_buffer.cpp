// Data buffers with a pool of their own: construction and destroy, on the
// frame every client class shares.
#include <cstring>

#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/data_buffer.h"
#include "qor/status.h"
#include "qor/value_list.h"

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
    ClassFrame frame;
    if (!openClassFrame(kernel, kClassName, soptions, error->journal, "Could not create journal", &frame)) {
        return nullptr;
    }
    ZRPool* pool = createClassPool(kernel, frame.journal, "QORDataBuffer pool");
    if (pool == nullptr) {
        reportStatus(error, QOR_E_POOL, kClassName);
        closeClassFrame(frame);
        return nullptr;
    }

    auto* buffer = static_cast<QORDataBuffer*>(poolAllocZeroed(pool, sizeof(QORDataBuffer)));
    char* options = nullptr;
    uint8_t* records = nullptr;
    uint64_t areaSize = 0;
    ZRStatus failure = QOR_OK;
    if (buffer == nullptr || !copyOptionString(pool, soptions, &options)) {
        failure = QOR_E_ALLOC_NAMED;
    } else if (!recordAreaSize(recordLength, recordCount, &areaSize)) {
        failure = QOR_E_ALLOC;
    } else if (areaSize > 0) {
        records = static_cast<uint8_t*>(poolAllocZeroed(pool, areaSize));
        if (records == nullptr) failure = QOR_E_ALLOC;
    }
    if (failure != QOR_OK) {
        if (failure == QOR_E_ALLOC_NAMED) {
            reportStatus(error, QOR_E_ALLOC_NAMED, kClassName);
        } else {
            reportStatus(error, failure);
        }
        pool->destroy(pool);
        closeClassFrame(frame);
        return nullptr;
    }

    buffer->pool = pool;
    buffer->journal = frame.journal;
    buffer->ioDevice = frame.device;
    buffer->locale = frame.locale;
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
