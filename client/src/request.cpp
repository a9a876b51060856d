// QORRequest: decoding a received message into a request of the server, and
// what the request tells.
#include <cstdint>

#include "kernel/kernel_table.h"
#include "message_internal.h"
#include "object_internal.h"
#include "qor/message.h"
#include "qor/request.h"
#include "qor/value_list.h"
#include "status.h"

// Decoding a received message into a request of the server.

ZRStatus QORMessage_toRequestWorker(void* argumentBlock) {
    auto* block = static_cast<QORDecodeWorkerBlock*>(argumentBlock);
    block->result = nullptr;
    QORMessage* message = block->message;
    if (message == nullptr) return QOR_E_NULL_OBJECT;
    message->errorText[0] = '\0';
    const ZRPobMessage* info = message->info;
    const DecodeSteps steps{info != nullptr && info->type == ZRPOB_TYPE_REQUEST, QOR_E_NOT_REQUEST, "QORRequest",
                            "QORRequest pool", QOR_E_DECODE_REQUEST};
    FrameAndPool made;
    QORDecodedRequest* decoded = nullptr;
    if (ZRStatus status = decodeMessage(message, steps, &ZRPobConnection::decodeRequest, made, &decoded)) {
        return status;
    }
    return makeDecodedObject<QORRequest>(block, made, decoded, "QORRequest", "request");
}

QORRequest* QORMessage_toRequest(QORMessage* message, QORConnection* connection) {
    return static_cast<QORRequest*>(runDecodeWorker(message, connection, QORMessage_toRequestWorker));
}

void QORRequest_destroy(QORRequest* request) { destroyDecodedObject(request); }

const char* QORRequest_getLastErrorMessage(QORRequest* request) {
    return request == nullptr ? QOR_DESTROYED_TEXT : request->errorText;
}

// What a decoded request tells: its action, its parameter count, and a
// value list of that many items for the answer's parameters.

namespace {

const QORDecodedRequest* decodedOrReport(QORRequest* request) {
    request->errorText[0] = '\0';
    if (request->decoded == nullptr) reportStatus(request, QOR_E_NO_KERNEL_DATA);
    return request->decoded;
}

}  // namespace

const char* QORRequest_getActionName(QORRequest* request) {
    if (request == nullptr) return nullptr;
    if (isPlainRecord(request)) {
        request->errorText[0] = '\0';
        return nullptr;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDecodedRequest* decoded = decodedOrReport(request);
    return decoded == nullptr ? nullptr : decoded->actionName;
}

uint32_t QORRequest_getNParameters(QORRequest* request) {
    if (request == nullptr) return 0;
    if (isPlainRecord(request)) {
        request->errorText[0] = '\0';
        return 0;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDecodedRequest* decoded = decodedOrReport(request);
    return decoded == nullptr ? 0 : static_cast<uint32_t>(decoded->parameterCount);
}

QORValueList* QORRequest_getParameters(QORRequest* request) {
    if (request == nullptr) return nullptr;
    if (isPlainRecord(request)) {
        request->errorText[0] = '\0';
        return nullptr;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDecodedRequest* decoded = decodedOrReport(request);
    if (decoded == nullptr) return nullptr;
    const auto count = static_cast<int32_t>(decoded->parameterCount);
    if (count < 0) return nullptr;
    // A list of the request's size for the caller to fill; the values the
    // server sent are not carried into it.
    return QORValueList_newNoError(count, request->soptions);
}
