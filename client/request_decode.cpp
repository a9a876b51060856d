// Decoding a received message into a request of the server.
#include "client/qor_message.h"
#include "client/qor_request.h"
#include "client/qor_response.h"
#include "client/qor_status.h"
#include "kernel/kernel_table.h"
#include "message_decode.h"
#include "object_frame.h"
#include "plain_record.h"

// Runs as the worker of runDecodeWorker on a QORDecodeWorkerBlock. On success it puts the new
// request in block->result and returns 0. On any failure the result stays null and the return is
// whatever failDecode gives.
ZRStatus QORMessage_toRequestWorker(void* argumentBlock) {
    auto* block = static_cast<QORDecodeWorkerBlock*>(argumentBlock);
    // The result is cleared before any check, so every early return below leaves the caller a null
    // result.
    block->result = nullptr;
    QORMessage* message = block->message;
    if (message == nullptr) return QOR_E_NULL_OBJECT;
    // The old error text is cleared first, so a successful decode leaves no stale message behind.
    message->errorText[0] = '\0';
    const ZRPobMessage* info = message->info;
    // Only request-type messages with non-empty data are decoded. These checks fail before any
    // pool exists, so failDecode is given no pool here.
    if (info == nullptr || info->type != ZRPOB_TYPE_REQUEST) return failDecode(message, nullptr, QOR_E_NOT_REQUEST, nullptr);
    if (info->data == nullptr || info->length == 0) return failDecode(message, nullptr, QOR_E_NO_DATA, nullptr);
    ZRPool* pool = createClassPool(message->kernel, nullptr, "QORRequest pool");
    if (pool == nullptr) return failDecode(message, nullptr, QOR_E_POOL, "QORRequest");
    QORDecodedRequest* decoded = nullptr;
    ZRPobConnection* transport = message->transport;
    // From here on every failure passes the new pool to failDecode; a decode that reports success
    // but yields no request also counts as a failure.
    if (transport->decodeRequest(transport, pool, info->data, info->length, &decoded) != 0 || decoded == nullptr) {
        return failDecode(message, pool, QOR_E_DECODE_REQUEST, nullptr);
    }
    auto* request = static_cast<QORRequest*>(poolAllocZeroed(pool, sizeof(QORRequest)));
    if (request == nullptr) return failDecode(message, pool, QOR_E_ALLOC_NAMED, "QORRequest");
    shareMessageFrame(request, message, pool);
    request->decoded = decoded;
    request->typeTag = "request";
    block->result = request;
    return 0;
}

QORRequest* QORMessage_toRequest(QORMessage* message, QORConnection* connection) {
    return static_cast<QORRequest*>(runDecodeWorker(message, connection, QORMessage_toRequestWorker));
}

void QORRequest_destroy(QORRequest* request) {
    if (request == nullptr) return;
    // A record accepted by isPlainRecord is wiped in place without a thread attachment. Any other
    // request needs an attached thread, and without one nothing is released.
    if (isPlainRecord(request)) return wipePlainRecord(request, sizeof(QORRequest));
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    wipeAndReleasePool(request, sizeof(QORRequest));
}

const char* QORRequest_getLastErrorMessage(QORRequest* request) {
    // A null request gives the fixed destroyed text instead of reading a field.
    return request == nullptr ? QOR_DESTROYED_TEXT : request->errorText;
}
