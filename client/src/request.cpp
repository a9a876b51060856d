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

using namespace qorclient;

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
// value list of that many items for the answer's parameters.  Each getter
// attaches the thread for its whole run.

namespace {

template <class R, class Read>
R readDecodedRequest(QORRequest* request, R fallback, Read&& read) {
    return readObjectRecord<GetterStart{}>(request, &QORRequest::decoded, fallback, read);
}

}  // namespace

const char* QORRequest_getActionName(QORRequest* request) {
    return readDecodedRequest<const char*>(request, nullptr,
                                           [](QORRequest*, const QORDecodedRequest* d) { return d->actionName; });
}

uint32_t QORRequest_getNParameters(QORRequest* request) {
    return readDecodedRequest<uint32_t>(request, 0, [](QORRequest*, const QORDecodedRequest* d) {
        return static_cast<uint32_t>(d->parameterCount);
    });
}

QORValueList* QORRequest_getParameters(QORRequest* request) {
    return readDecodedRequest<QORValueList*>(
        request, nullptr, [](QORRequest* r, const QORDecodedRequest* d) -> QORValueList* {
            const auto count = static_cast<int32_t>(d->parameterCount);
            if (count < 0) return nullptr;
            // A list of the request's size for the caller to fill; the values
            // the server sent are not carried into it.
            return QORValueList_newNoError(count, r->soptions);
        });
}
