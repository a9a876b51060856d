// The replies that come while an upload waits for the server's next data
// request: their log messages are printed as they come, and the last one is
// kept, in case the wait ends without a request.
#include "qor/connection.h"
#include "qor/upload.h"
#include "reply_log_messages.h"

ZRStatus QORConnection_uploadMessageCallback(ZRPobConnection* transport, ZRPool* pool, ZRPobMessage* message,
                                             void* context) {
    if (message == nullptr || message->type != ZRPOB_TYPE_RESPONSE || message->length == 0) return 0;
    QORDecodedResponse* reply = nullptr;
    const ZRStatus status = transport->decodeResponse(transport, pool, message->data, message->length, &reply);
    auto* upload = static_cast<QORUploadContext*>(context);
    if (upload == nullptr) return status;
    upload->lastResponse = reply;
    if (status != 0 || reply == nullptr || upload->connection == nullptr) return status;
    upload->connection->errorText[0] = '\0';
    printReplyLogMessages(upload->connection, reply);
    return status;
}
