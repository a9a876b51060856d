// The commands that talk to the transport: disconnecting and stopping the
// running action.
#include "connection_parts.h"
#include "object_internal.h"
#include "qor/status.h"

// Expects a non-null connection with a transport. The error text is cleared first. An attach
// failure returns QOR_E_THREAD_ATTACH without reporting it, and an already disconnected transport
// counts as success.
uint32_t disconnectTransport(QORConnection* connection) {
    connection->errorText[0] = '\0';
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    ZRPobConnection* transport = connection->transport;
    if (transport->isConnected(transport) == 0) return 0;
    // Only a failed disconnect is reported, both into the error text and as the return value.
    if (transport->disconnect(transport) != 0) {
        reportStatus(connection, QOR_E_DISCONNECT);
        return QOR_E_DISCONNECT;
    }
    return 0;
}

uint32_t QORConnection_close(QORConnection* connection) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    ZRPobConnection* transport = connection->transport;
    // Closing what is not connected changes nothing, the error text included.
    if (transport == nullptr || transport->isConnected(transport) == 0) return 0;
    return disconnectTransport(connection);
}

// The thread attaches before the error text is cleared, so an attach failure leaves the previous
// text in place. Unlike close, being not connected is an error here.
uint32_t QORConnection_stopAction(QORConnection* connection) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    connection->errorText[0] = '\0';
    ZRPobConnection* transport = connection->transport;
    if (transport == nullptr || transport->isConnected(transport) == 0) {
        reportStatus(connection, QOR_E_NOT_CONNECTED);
        return QOR_E_NOT_CONNECTED;
    }
    // The stop code is sent with all six further arguments zero and the connection's journal.
    if (transport->control(transport, ZRPOB_CONTROL_STOP_ACTION, 0, 0, 0, 0, 0, 0, connection->journal) != 0) {
        reportStatus(connection, QOR_E_STOP_ACTION);
        return QOR_E_STOP_ACTION;
    }
    return 0;
}
