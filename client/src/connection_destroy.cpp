// Ending a connection: the secrets are blanked first, a live transport is
// disconnected, then every extension object and the frame are released with
// the pool.
#include <cstring>

#include "connection_parts.h"
#include "object_internal.h"

namespace {

template <class Object>
void release(Object* object) {
    if (object != nullptr) object->release(object);
}

void blankSecrets(QORConnection* connection) {
    if (connection->password != nullptr) {
        overwriteWithBlanks(connection->password, std::strlen(connection->password));
        connection->kernel->freeMemory(connection->password);
        connection->password = nullptr;
    }
    for (uint32_t i = 0; i < connection->authinfoCount; ++i) {
        overwriteWithBlanks(connection->authinfo[i], std::strlen(connection->authinfo[i]));
    }
}

}  // namespace

bool destroyConnectionObject(QORConnection* connection) {
    if (connection == nullptr) return false;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return false;

    blankSecrets(connection);
    ZRPobConnection* transport = connection->transport;
    // A failed attach for the disconnect leaves its RuntimeError; the
    // connection is ended all the same.
    if (transport != nullptr && transport->isConnected(transport) != 0) disconnectTransport(connection);

    release(connection->responseEvent);
    release(transport);
    release(connection->transportExtension);
    release(connection->stringExtension);
    release(connection->passwordExtension);
    release(connection->tableExtension);
    release(connection->zronruExtension);
    release(connection->zrufiExtension);
    releaseFrame(connection->locale, connection->journal, connection->ioDevice);
    wipeAndReleasePool(connection, sizeof(QORConnection));
    return true;
}

void QORConnection_destroy(QORConnection* connection) { destroyConnectionObject(connection); }
