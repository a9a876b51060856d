// Decoding a received message into a request of the server.
#include "kernel/kernel_table.h"
#include "message_decode.h"
#include "object_internal.h"
#include "qor/message.h"
#include "qor/request.h"
#include "qor/response.h"
#include "qor/status.h"

// Run through runDecodeWorker, which passes a block holding the message and takes the request back
// through block->result; clearing the result first means every early return leaves it null.
ZRStatus QORMessage_toRequestWorker(void* argumentBlock) {
    auto* block = static_cast<QORDecodeWorkerBlock*>(argumentBlock);
    block->result = nullptr;
    QORMessage* message = block->message;
    if (message == nullptr) return QOR_E_NULL_OBJECT;
    message->errorText[0] = '\0';
    const ZRPobMessage* info = message->info;
    // A message without info, or whose info type is not a request, fails this check.
    const DecodeSteps steps{info != nullptr && info->type == ZRPOB_TYPE_REQUEST, QOR_E_NOT_REQUEST, "QORRequest",
                            "QORRequest pool", QOR_E_DECODE_REQUEST};
    ZRPool* pool = nullptr;
    QORDecodedRequest* decoded = nullptr;
    if (ZRStatus status = decodeMessage(message, steps, &ZRPobConnection::decodeRequest, &pool, &decoded)) {
        return status;
    }
    // The request record lives in the decode pool, so it is released with the decoded record;
    // being zeroed, its cursors start at 0 and its error text starts empty.
    auto* request = static_cast<QORRequest*>(poolAllocZeroed(pool, sizeof(QORRequest)));
    if (request == nullptr) return failDecode(message, pool, QOR_E_ALLOC_NAMED, "QORRequest");
    shareMessageFrame(request, message, pool);
    request->decoded = decoded;
    request->typeTag = "request";
    // The result is set only after every field is filled, so the caller never gets a half-built
    // request.
    block->result = request;
    return 0;
}

QORRequest* QORMessage_toRequest(QORMessage* message, QORConnection* connection) {
    return static_cast<QORRequest*>(runDecodeWorker(message, connection, QORMessage_toRequestWorker));
}

// Plain records are only wiped; any other request needs the thread attached to release its pool,
// and when attaching fails it is left untouched.
void QORRequest_destroy(QORRequest* request) {
    if (request == nullptr) return;
    if (isPlainRecord(request)) return wipePlainRecord(request, sizeof(QORRequest));
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    wipeAndReleasePool(request, sizeof(QORRequest));
}

// A null request reads as destroyed; otherwise the text is the request's own buffer, which the
// next call that clears or reports overwrites.
const char* QORRequest_getLastErrorMessage(QORRequest* request) {
    return request == nullptr ? QOR_DESTROYED_TEXT : request->errorText;
}
