// The answer to a data request that the caller did not ask to see: a
// buffer of no records, whose send also ends the data.
#include "message_parts.h"
#include "object_internal.h"
#include "qor/data_buffer.h"
#include "qor/status.h"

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
