// The connection's simple accessors and switches.  They only read and set
// fields (and ask the transport whether it is connected), so none attaches.
#include "connection_parts.h"
#include "qor/status.h"

// Each accessor below clears the error text before answering, so getLastErrorMessage shows no
// stale text afterwards; setZeroIndexedParameters and getLastErrorMessage are the exceptions. A
// null connection gets 0, null or -1 instead.
uint32_t QORConnection_isConnected(QORConnection* connection) {
    if (connection == nullptr) return 0;
    connection->errorText[0] = '\0';
    return transportConnected(connection) ? 1 : 0;
}

uint32_t QORConnection_hasPendingResponses(QORConnection* connection) {
    if (connection == nullptr) return 0;
    connection->errorText[0] = '\0';
    return connection->hasPendingResponses;
}

// The name comes from the transport rather than the stored username copy. It is null when there is
// no transport.
const char* QORConnection_getUsername(QORConnection* connection) {
    if (connection == nullptr) return nullptr;
    connection->errorText[0] = '\0';
    ZRPobConnection* transport = connection->transport;
    return transport != nullptr ? transport->getUsername(transport) : nullptr;
}

const char* QORConnection_getHostname(QORConnection* connection) {
    if (connection == nullptr) return nullptr;
    connection->errorText[0] = '\0';
    return connection->hostname;
}

const char* QORConnection_getSession(QORConnection* connection) {
    if (connection == nullptr) return nullptr;
    connection->errorText[0] = '\0';
    return connection->session;
}

// The port is stored unsigned. -1 marks a null connection and is never a valid port.
int32_t QORConnection_getPort(QORConnection* connection) {
    if (connection == nullptr) return -1;
    connection->errorText[0] = '\0';
    return static_cast<int32_t>(connection->port);
}

// This only sets the flag: nothing here clears it again, and the error text is left as it is.
void QORConnection_setZeroIndexedParameters(QORConnection* connection) {
    if (connection != nullptr) connection->zeroIndexedParameters = 1;
}

// Like its disable twin, this returns 0 or QOR_E_NULL_OBJECT and never touches the transport.
uint32_t QORConnection_enableDataMessages(QORConnection* connection) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    connection->errorText[0] = '\0';
    connection->dataMessagesEnabled = 1;
    return 0;
}

uint32_t QORConnection_disableDataMessages(QORConnection* connection) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    connection->errorText[0] = '\0';
    connection->dataMessagesEnabled = 0;
    return 0;
}

const char* QORConnection_getLastErrorMessage(QORConnection* connection) {
    return connection == nullptr ? QOR_DESTROYED_TEXT : connection->errorText;
}
