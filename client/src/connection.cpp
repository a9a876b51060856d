// Making, copying and ending a connection, its simple accessors, and the
// commands that disconnect it and stop its running action.
#include <cstring>

#include "connection_internal.h"
#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_python.h"
#include "object_internal.h"
#include "status.h"
#include "watcher_internal.h"

using namespace qorclient;

// Making a connection: the frame that every constructor makes (error object,
// output device, locale, journal), then the connect worker inside the
// kernel's protected call, which builds and connects everything else.

namespace {

// The output device, locale and journal of the class, then the worker.
QORConnection* connectInFrame(ZRHndl* kernel, const char* hostname, uint32_t port, const char* username,
                              const char* password, const char* soptions, QORError* error) {
    FrameAndPool made;
    if (!made.openFrame(kernel, "QORConnection", soptions, nullptr, "Could not create a journal")) return nullptr;
    const ClassFrame& frame = made.frame();
    QORConnectWorkerBlock block{hostname,      port,         username,     password, soptions, kernel,
                                frame.journal, frame.device, frame.locale, error,    nullptr};
    ZRStatus result = 0;
    kernel->callProtected(kernel, QORConnection_connectWorker, &block, &result, 0, frame.journal);
    // The worker takes the journal, device and locale over as soon as it
    // runs (and clears them in the block); a protected call that never
    // started it leaves them to be given back here.
    if (block.journal == nullptr) made.letGo();
    return block.result;
}

}  // namespace

namespace qorclient {

QORConnection* constructConnection(const char* hostname, uint32_t port, const char* username,
                                   const char* password, const char* soptions, QORError* error) {
    ZRHndl* kernel = getZRHandle();
    if (kernel == nullptr) {
        raisePythonError("Could not get ZR handle", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ConstructorErrorObject errorObject;
    if (!takeErrorObject(error, soptions, "Could not create error object", &errorObject)) return nullptr;

    QORConnection* connection = nullptr;
    ThreadAttachment thread(kernel);
    if (thread.attached()) {
        connection = connectInFrame(kernel, hostname, port, username, password, soptions, errorObject.target);
    }
    printAndDestroyOwnError(errorObject.own);
    return connection;
}

}  // namespace qorclient

QORConnection* QORConnection_new(const char* hostname, uint32_t port, const char* username,
                                 const char* password, const char* soptions, QORError* error) {
    return constructConnection(hostname, port, username, password, soptions, error);
}

QORConnection* QORConnection_newNoError(const char* hostname, uint32_t port, const char* username,
                                        const char* password, const char* soptions) {
    return constructConnection(hostname, port, username, password, soptions, nullptr);
}

// A second connection to the same hosts, port and user, connected anew.  The
// session asked for belongs to the source, so the copy's option string
// leaves it out and the server gives the copy a session of its own.

namespace {

bool isSessionKey(const char* key, uint32_t length) {
    return length == 7 && std::memcmp(key, "session", 7) == 0;
}

// Every pair but "session" as "key=value ", in order, without the last
// blank, so that the copy's own parse gives back the same pairs: a key
// without value goes as the bare word, since "key=" would take the next
// pair as its value.  (An empty value after "=" can only end the source
// string, and so ends the rebuilt one too.)  Null when there is none to
// rebuild or no block for it.
char* optionsWithoutSession(QORConnection* connection) {
    const char* soptions = connection->soptions;
    if (soptions == nullptr) return nullptr;
    const char* key;
    const char* value;
    uint32_t keyLength;
    uint32_t valueLength;
    uint64_t size = 1;
    for (const char* p = QORObject_nextSOptionPair(soptions, &key, &keyLength, &value, &valueLength); p != nullptr;
         p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        if (!isSessionKey(key, keyLength)) size += keyLength + valueLength + 2;
    }
    auto* rebuilt = static_cast<char*>(poolAllocZeroed(connection->pool, size));
    if (rebuilt == nullptr) return nullptr;
    char* out = rebuilt;
    for (const char* p = QORObject_nextSOptionPair(soptions, &key, &keyLength, &value, &valueLength); p != nullptr;
         p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        if (isSessionKey(key, keyLength)) continue;
        std::memcpy(out, key, keyLength);
        out += keyLength;
        if (value != nullptr) {
            *out++ = '=';
            if (valueLength != 0) std::memcpy(out, value, valueLength);
            out += valueLength;
        }
        *out++ = ' ';
    }
    while (out > rebuilt && out[-1] == ' ') *--out = '\0';
    return rebuilt;
}

}  // namespace

QORConnection* QORConnection_copy(QORConnection* connection) {
    if (connection == nullptr) return nullptr;
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return nullptr;
    char* soptions = optionsWithoutSession(connection);
    // Always with an error object of its own, so that nothing lands in the
    // source's error text.
    QORConnection* copy = constructConnection(connection->hostname, connection->port, connection->username,
                                              connection->password, soptions, nullptr);
    if (soptions != nullptr) connection->kernel->freeMemory(soptions);
    return copy;
}

// Ending a connection: the secrets are blanked first, a live transport is
// disconnected, then every extension object and the frame are released with
// the pool.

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
    leaveWatchers(connection);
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

// The connection's simple accessors and switches.  They only read and set
// fields (and ask the transport whether it is connected), so none attaches.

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

int32_t QORConnection_getPort(QORConnection* connection) {
    if (connection == nullptr) return -1;
    connection->errorText[0] = '\0';
    return static_cast<int32_t>(connection->port);
}

void QORConnection_setZeroIndexedParameters(QORConnection* connection) {
    if (connection != nullptr) connection->zeroIndexedParameters = 1;
}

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

// The commands that talk to the transport: disconnecting and stopping the
// running action.

namespace qorclient {

uint32_t disconnectTransport(QORConnection* connection) {
    connection->errorText[0] = '\0';
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    ZRPobConnection* transport = connection->transport;
    if (transport->isConnected(transport) == 0) return 0;
    if (transport->disconnect(transport) != 0) {
        reportStatus(connection, QOR_E_DISCONNECT);
        return QOR_E_DISCONNECT;
    }
    return 0;
}

}  // namespace qorclient

uint32_t QORConnection_close(QORConnection* connection) {
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    ZRPobConnection* transport = connection->transport;
    // Closing what is not connected changes nothing, the error text included.
    if (transport == nullptr || transport->isConnected(transport) == 0) return 0;
    return disconnectTransport(connection);
}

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
    if (transport->control(transport, ZRPOB_CONTROL_STOP_ACTION, 0, 0, 0, 0, 0, 0, connection->journal) != 0) {
        reportStatus(connection, QOR_E_STOP_ACTION);
        return QOR_E_STOP_ACTION;
    }
    return 0;
}
