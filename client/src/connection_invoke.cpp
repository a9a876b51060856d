// Sending an action: the replies an earlier action left pending are read and
// dropped first, so that receive only ever sees the answers of this one.
#include <cstring>

#include "object_internal.h"
#include "qor/connection.h"
#include "qor/invoke.h"
#include "qor/status.h"
#include "qor/value_list.h"
#include "reply_log_messages.h"

namespace {

// Reads replies up to the one that ends the earlier action: 0, or the code.
ZRStatus drainPendingReplies(QORConnection* connection, ZRPool* scratch) {
    if (connection->hasPendingResponses != 0) {
        for (;;) {
            QORDecodedResponse* reply = nullptr;
            ZRStatus status = connection->transport == nullptr
                                  ? QOR_E_NOT_CONNECTED
                                  : connection->transport->readReply(connection->transport, scratch, &reply, 2, 0);
            if (connection->zeroIndexedParameters != 0) QORResponse_zeroIndexMessages(reply, connection->locale);
            if (status != 0) return transportConnected(connection) ? QOR_E_RECEIVE : QOR_E_NOT_CONNECTED;
            if (!transportConnected(connection)) return QOR_E_NOT_CONNECTED;
            if (reply == nullptr || reply->disposition != nullptr) break;
        }
    }
    connection->hasPendingResponses = 0;
    scratch->reset(scratch);
    return 0;
}

// Gets the transport ready to signal the answers of the new action.
ZRStatus prepareForReplies(QORConnection* connection) {
    ZRPobConnection* transport = connection->transport;
    if (transport == nullptr) return 0;
    transport->flags &= ~ZRPOB_FLAG_MESSAGE_READY;
    if (connection->responseEvent != nullptr) connection->responseEvent->reset(connection->responseEvent);
    transport->clearPending(transport);
    if (transport->isConnected(transport) != 0 && transport->waitEvent(transport, connection->responseEvent) != 0) {
        return QOR_E_EVENT_TIE;
    }
    return 0;
}

ZRStatus checkRequest(const QORConnection* connection, const char* action, const QORValueList* parameters) {
    if (action == nullptr) return QOR_E_NO_ACTION;
    if (parameters == nullptr) return QOR_E_NO_PARAMETERS;
    if (parameters->count < 0 || (parameters->count >= 1 && parameters->itemPointers == nullptr)) {
        return QOR_E_BAD_PARAMETERS;
    }
    if (connection->transport == nullptr) return QOR_E_NO_KERNEL_DATA;
    return 0;
}

// A name without a dot names its package by the part before its last
// underscore ("pkg_action" is "pkg.action"), unless that underscore leads.
// Gives the name to send, a copy in `scratch` when it was changed; null
// when the copy could not be made.
const char* nameToSend(const char* action, ZRPool* scratch, char** copy) {
    *copy = nullptr;
    if (std::strchr(action, '.') != nullptr) return action;
    const char* underscore = std::strrchr(action, '_');
    if (underscore == nullptr || underscore == action) return action;
    const uint64_t length = std::strlen(action);
    *copy = static_cast<char*>(poolAllocZeroed(scratch, length + 1));
    if (*copy == nullptr) return nullptr;
    std::memcpy(*copy, action, length + 1);
    (*copy)[underscore - action] = '.';
    return *copy;
}

ZRStatus sendAction(QORConnection* connection, const char* action, QORValueList* parameters, ZRPool* scratch,
                    char** nameCopy) {
    if (ZRStatus status = drainPendingReplies(connection, scratch); status != 0) return status;
    if (ZRStatus status = prepareForReplies(connection); status != 0) return status;
    if (ZRStatus status = checkRequest(connection, action, parameters); status != 0) return status;
    const char* name = nameToSend(action, scratch, nameCopy);
    if (name == nullptr) return QOR_E_ALLOC;
    QORRequestBlock request{};
    request.actionName = name;
    request.itemCount = parameters->count;
    request.items = parameters->itemPointers;
    ZRPobConnection* transport = connection->transport;
    if (transport->sendRequest(transport, &request, 2, 0) != 0) return QOR_E_SEND_REQUEST;
    connection->hasPendingResponses = 1;
    return 0;
}

}  // namespace

ZRStatus QORConnection_invokeWorker(void* argumentBlock) {
    auto* block = static_cast<QORInvokeWorkerBlock*>(argumentBlock);
    QORConnection* connection = block->connection;
    ZRHndl* kernel = connection->kernel;
    ZRPool* scratch = kernel->getScratchPool(kernel);
    if (scratch == nullptr) {
        block->status = QOR_E_NO_SCRATCH_POOL;
        return block->status;
    }
    connection->errorText[0] = '\0';
    if (QORConnection_getBooleanOption(connection, "trace_actions") == 1) {
        QORConnection_traceAction(connection, block->action, block->parameters);
    }
    char* nameCopy = nullptr;
    ZRStatus status = sendAction(connection, block->action, block->parameters, scratch, &nameCopy);
    if (status != 0) reportStatus(connection, status);
    if (nameCopy != nullptr) kernel->freeMemory(nameCopy);
    kernel->releaseScratchPool(kernel, scratch);
    block->status = status;
    return status;
}

ZRStatus QORConnection_invoke(QORConnection* connection, const char* action, QORValueList* parameters) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    connection->errorText[0] = '\0';
    if (!transportConnected(connection)) {
        reportStatus(connection, QOR_E_NOT_CONNECTED);
        return QOR_E_NOT_CONNECTED;
    }
    QORInvokeWorkerBlock block{connection, action, parameters, 0};
    ZRStatus result = 0;
    connection->kernel->callProtected(connection->kernel, QORConnection_invokeWorker, &block, &result, 0,
                                      connection->journal);
    return result != 0 ? result : block.status;
}
