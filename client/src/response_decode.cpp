// Decoding a received message into a response.  The last response of an
// action carries its disposition; receive ended the connection's pending
// state when it read it, so decoding leaves that state alone: a message
// decoded late, after the next invoke, must not end the pending state of
// that newer action.
#include "connection_internal.h"
#include "kernel/kernel_table.h"
#include "message_decode.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/message.h"
#include "qor/response.h"
#include "qor/status.h"

namespace {

// The steps that belong to the connection the response came on; without
// one the response is decoded and nothing else happens.
void applyToConnection(QORConnection* connection, const QORDecodedResponse* decoded, ZRLocale* locale) {
    if (connection == nullptr) return;
    if (connection->zeroIndexedParameters != 0) QORResponse_zeroIndexMessages(decoded, locale);
    printReplyLogMessages(connection, decoded);
}

}  // namespace

ZRStatus QORMessage_toResponseWorker(void* argumentBlock) {
    auto* block = static_cast<QORDecodeWorkerBlock*>(argumentBlock);
    block->result = nullptr;
    QORMessage* message = block->message;
    if (message == nullptr) return QOR_E_NULL_OBJECT;
    message->errorText[0] = '\0';
    const ZRPobMessage* info = message->info;
    const DecodeSteps steps{info != nullptr && (info->type == 0 || info->type == ZRPOB_TYPE_RESPONSE),
                            QOR_E_NOT_RESPONSE, "QORResponse", "QORResponse pool", QOR_E_DECODE_RESPONSE};
    ZRPool* pool = nullptr;
    QORDecodedResponse* decoded = nullptr;
    if (ZRStatus status = decodeMessage(message, steps, &ZRPobConnection::decodeResponse, &pool, &decoded)) {
        return status;
    }
    QORConnection* connection = block->connection;
    applyToConnection(connection, decoded, message->locale);
    auto* response = static_cast<QORResponse*>(poolAllocZeroed(pool, sizeof(QORResponse)));
    if (response == nullptr) return failDecode(message, pool, QOR_E_ALLOC_NAMED, "QORResponse");
    shareMessageFrame(response, message, pool);
    response->decoded = decoded;
    response->typeTag = "response";
    block->result = response;
    return 0;
}

QORResponse* QORMessage_toResponse(QORMessage* message, QORConnection* connection) {
    return static_cast<QORResponse*>(runDecodeWorker(message, connection, QORMessage_toResponseWorker));
}

void QORResponse_destroy(QORResponse* response) {
    if (response == nullptr) return;
    if (isPlainRecord(response)) return wipePlainRecord(response, sizeof(QORResponse));
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    // The decoded record and every value handed out go with the pool; the
    // journal, locale and option string belong to the connection.
    wipeAndReleasePool(response, sizeof(QORResponse));
}

const char* QORResponse_getLastErrorMessage(QORResponse* response) {
    return response == nullptr ? QOR_DESTROYED_TEXT : response->errorText;
}

const QORDecodedResponse* decodedOrReportAttached(QORResponse* response) {
    response->errorText[0] = '\0';
    if (response->decoded == nullptr && !isPlainRecord(response)) reportStatus(response, QOR_E_NO_KERNEL_DATA);
    return response->decoded;
}

const QORDecodedResponse* decodedOrReport(QORResponse* response) {
    response->errorText[0] = '\0';
    if (response->decoded != nullptr || isPlainRecord(response)) return response->decoded;
    ThreadAttachment thread(kernelTable);
    if (thread.attached()) reportStatus(response, QOR_E_NO_KERNEL_DATA);
    return nullptr;
}
