// Receiving the next message of the action in progress.  The server's data
// requests are answered here, unless the caller asked to see them, so that a
// caller who never sends data still sees its action run to its end.  The
// reply that carries the action's disposition ends the pending state as it
// is read: nothing more of the action will come, whether or not the caller
// decodes that reply, so neither a further receive nor the next invoke's
// drain waits for it.
#include "connection_internal.h"
#include "data_buffer_internal.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/data_buffer.h"
#include "qor/message.h"
#include "status.h"

using namespace qorclient;

namespace {

// Fails with `code`, formatted with its arguments into the connection's text.
template <class... Args>
ZRStatus failReceive(QORConnection* connection, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    reportStatus(connection, code, args...);
    return code;
}

// One message from the transport into a message object of its own pool,
// which goes back with any failure.
ZRStatus receiveOne(QORConnection* connection, QORMessage** received) {
    ZRHndl* kernel = connection->kernel;
    FrameAndPool made;
    ZRPool* pool = made.makePool(kernel, connection->journal, "QORMessage pool");
    if (pool == nullptr) return failReceive(connection, QOR_E_POOL, "QORMessage");
    auto* info = static_cast<ZRPobMessage*>(poolAllocZeroed(pool, sizeof(ZRPobMessage)));
    if (info == nullptr) return failReceive(connection, QOR_E_ALLOC_NAMED, "ZRPobMessage");
    ZRPobConnection* transport = connection->transport;
    if (transport->receive(transport, pool, info) != 0) return failReceive(connection, QOR_E_RECEIVE);
    auto* message = static_cast<QORMessage*>(poolAllocZeroed(pool, sizeof(QORMessage)));
    if (message == nullptr) return failReceive(connection, QOR_E_ALLOC_NAMED, "QORMessage");
    message->pool = made.handOverPool();
    message->info = info;
    message->journal = connection->journal;
    message->transport = transport;
    message->kernel = kernel;
    message->locale = connection->locale;
    message->soptions = connection->soptions;
    *received = message;
    return 0;
}

bool isDataRequest(const ZRPobMessage* info) {
    return info->type == ZRPOB_TYPE_REQUEST && info->tag == ZRPOB_TAG_DATA;
}

}  // namespace

ZRStatus QORConnection_receiveWorker(void* argumentBlock) {
    auto* block = static_cast<QORReceiveWorkerBlock*>(argumentBlock);
    block->result = nullptr;
    QORConnection* connection = block->connection;
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    // Data requests are answered in a loop: the server may ask for any
    // number of them before its next response.
    for (;;) {
        connection->errorText[0] = '\0';
        if (connection->hasPendingResponses == 0) return 0;
        if (connection->transport == nullptr) return failReceive(connection, QOR_E_NO_KERNEL_DATA);
        QORMessage* message = nullptr;
        if (ZRStatus status = receiveOne(connection, &message); status != 0) return status;
        if (!isDataRequest(message->info) || connection->dataMessagesEnabled != 0) {
            connection->hasPendingResponses = responseCarriesDisposition(message->info) ? 0 : 1;
            message->typeTag = "message";
            block->result = message;
            return 0;
        }
        const ZRStatus answered = answerDataRequest(connection);
        QORMessage_destroy(message);
        if (answered != 0) return answered;
    }
}

QORMessage* QORConnection_receive(QORConnection* connection) {
    if (connection == nullptr || connection->hasPendingResponses == 0) return nullptr;
    connection->errorText[0] = '\0';
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return nullptr;
    if (!transportConnected(connection)) {
        reportStatus(connection, QOR_E_NOT_CONNECTED);
        return nullptr;
    }
    QORReceiveWorkerBlock block{connection, nullptr};
    ZRStatus result = 0;
    connection->kernel->callProtected(connection->kernel, QORConnection_receiveWorker, &block, &result, 0,
                                      connection->journal);
    return block.result;
}

// The answer to a data request that the caller did not ask to see: a
// buffer of no records, whose send also ends the data.

namespace qorclient {

ZRStatus answerDataRequest(QORConnection* connection) {
    // The buffer's constructor has printed its own failure; the connection
    // names what could not be made.
    QORDataBuffer* empty = QORDataBuffer_new(0, 0, connection->soptions, nullptr);
    if (empty == nullptr) {
        reportStatus(connection, QOR_E_ALLOC_NAMED, "QORDataBuffer");
        return QOR_E_ALLOC_NAMED;
    }
    ZRStatus result = QOR_E_NOT_CONNECTED;
    ZRPobConnection* transport = connection->transport;
    if (transport != nullptr && transport->isConnected(transport) != 0) {
        QORDataBufferSendBlock block{empty, connection, 0};
        connection->kernel->callProtected(connection->kernel, QORDataBuffer_sendWorker, &block, &result, 0,
                                          empty->journal);
    }
    QORDataBuffer_destroy(empty);
    // An answer that cannot go out is reported as such, whatever the cause,
    // a peer that has gone included.
    if (result != 0) {
        reportStatus(connection, QOR_E_SEND_DATA);
        return QOR_E_SEND_DATA;
    }
    return 0;
}

}  // namespace qorclient
