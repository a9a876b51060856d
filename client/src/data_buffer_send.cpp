// Sending a data buffer: the records and the varying data as one value
// list ("nrecs", "vblobcnt", a "vblob" per chunk, "datablob") that the
// connection's transport encodes as a response with the "data" tag.
#include <cstring>

#include "connection_internal.h"
#include "data_buffer_internal.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/value_list.h"
#include "status.h"
#include "value_internal.h"

using namespace qorclient;

namespace {

ZRStatus fail(QORDataBuffer* buffer, ZRStatus status) {
    reportStatus(buffer, status);
    return status;
}

// The records that go out: never more than the buffer holds, never fewer
// than none (a negative count sends no records).
int64_t recordsToSend(const QORDataBuffer* buffer, int64_t count) {
    const int64_t m = count < buffer->recordCount ? count : buffer->recordCount;
    return m < 0 ? 0 : m;
}

// Fills the send list with the value-list setters; the first failure ends
// it, with its text moved into the buffer's.
ZRStatus fillSendList(QORDataBuffer* buffer, QORValueList* list, int64_t records) {
    ZRStatus status = QORValueList_setInt64(list, 0, "nrecs", records);
    int32_t index = 1;
    if (status == QOR_OK && buffer->chunkCount > 0) {
        status = QORValueList_setInt64(list, index++, "vblobcnt", buffer->chunkCount);
        for (QORVaryingChunk* chunk = buffer->firstChunk; status == QOR_OK && chunk != nullptr; chunk = chunk->next) {
            status = QORValueList_setBlob(list, index++, "vblob", chunkData(chunk), chunk->used);
        }
    }
    if (status == QOR_OK) {
        const uint64_t bytes = static_cast<uint64_t>(records) * static_cast<uint64_t>(buffer->recordLength);
        status = QORValueList_setBlob(list, index, "datablob", buffer->records, bytes);
    }
    if (status != QOR_OK) {
        std::memcpy(buffer->errorText, list->errorText, QOR_ERROR_TEXT_BYTES);
    }
    return status;
}

// Gives the encoded bytes back and drops what belonged to this send only.
void endSend(QORDataBuffer* buffer) {
    giveBackBlock(const_cast<void*>(buffer->message.data));
    buffer->message.data = nullptr;
    buffer->message.length = 0;
    QORValueList_destroy(buffer->sendList);
    buffer->sendList = nullptr;
    dropVaryingData(buffer);
}

ZRStatus buildAndSend(QORDataBuffer* buffer, QORConnection* connection, int64_t count) {
    buffer->errorText[0] = '\0';
    QORValueList_destroy(buffer->sendList);
    buffer->sendList = nullptr;
    // More chunks than a list can index cannot be sent as one list.
    const int64_t items = buffer->chunkCount == 0 ? 2 : buffer->chunkCount + 3;
    if (items > INT32_MAX) return fail(buffer, QOR_E_ALLOC);
    buffer->sendList = QORValueList_newNoError(static_cast<int32_t>(items), buffer->soptions);
    QORValueList* list = buffer->sendList;
    if (list == nullptr) return fail(buffer, QOR_E_ALLOC);
    if (connection == nullptr) return fail(buffer, QOR_E_NULL_CONNECTION);
    ZRPobConnection* transport = connection->transport;
    if (list->itemPointers == nullptr || transport == nullptr) return fail(buffer, QOR_E_NO_KERNEL_DATA);

    if (ZRStatus status = fillSendList(buffer, list, recordsToSend(buffer, count)); status != QOR_OK) {
        return status;
    }
    buffer->responseRecord = QORDecodedResponse{};
    buffer->responseRecord.resultCount = list->count;
    buffer->responseRecord.results = list->itemPointers;
    if (count == 0) {
        // Severity 0 and reason 0: no more data follows.
        buffer->endOfData = QORDispositionRecord{};
        buffer->responseRecord.disposition = &buffer->endOfData;
    }

    void* encoded = nullptr;
    uint64_t length = 0;
    if (transport->encode(transport, buffer->pool, &buffer->responseRecord, &encoded, &length) != 0) {
        return fail(buffer, QOR_E_ENCODE);
    }
    buffer->message.data = encoded;
    buffer->message.length = length;
    buffer->message.type = ZRPOB_TYPE_RESPONSE;
    buffer->message.tag = ZRPOB_TAG_DATA;
    const ZRStatus sent = transport->sendMessage(transport, &buffer->message);
    // Whether or not it went out, the message was handed over: its
    // varying data is done with.
    endSend(buffer);
    return sent != 0 ? fail(buffer, QOR_E_SEND_DATA) : QOR_OK;
}

// The list is only the send's own: it never outlives it, on any path.
ZRStatus sendBuffer(QORDataBuffer* buffer, QORConnection* connection, int64_t count) {
    const ZRStatus status = buildAndSend(buffer, connection, count);
    QORValueList_destroy(buffer->sendList);
    buffer->sendList = nullptr;
    return status;
}

}  // namespace

ZRStatus QORDataBuffer_sendWorker(void* argumentBlock) {
    auto* block = static_cast<QORDataBufferSendBlock*>(argumentBlock);
    if (block == nullptr || block->buffer == nullptr) return QOR_E_NULL_OBJECT;
    return sendBuffer(block->buffer, block->connection, block->count);
}

ZRStatus QORDataBuffer_send(QORDataBuffer* buffer, QORConnection* connection, int64_t count) {
    if (buffer == nullptr || connection == nullptr) return QOR_E_NULL_OBJECT;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (!transportConnected(connection)) {
        reportStatus(connection, QOR_E_NOT_CONNECTED);
        return QOR_E_NOT_CONNECTED;
    }
    QORDataBufferSendBlock block{buffer, connection, count};
    ZRStatus result = 0;
    connection->kernel->callProtected(connection->kernel, QORDataBuffer_sendWorker, &block, &result, 0,
                                      buffer->journal);
    return result;
}
