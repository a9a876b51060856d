// Making a connection: the frame that every constructor makes (error object,
// output device, locale, journal), then the connect worker inside the
// kernel's protected call, which builds and connects everything else.
#include "connection_parts.h"
#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "object_internal.h"
#include "qor/status.h"

namespace {

// The output device, locale and journal of the class, then the worker.
QORConnection* connectInFrame(ZRHndl* kernel, const char* hostname, uint32_t port, const char* username,
                              const char* password, const char* soptions, QORError* error) {
    ClassFrame frame;
    if (!openClassFrame(kernel, "QORConnection", soptions, nullptr, "Could not create a journal", &frame)) {
        return nullptr;
    }
    QORConnectWorkerBlock block{hostname,      port,         username,     password, soptions, kernel,
                                frame.journal, frame.device, frame.locale, error,    nullptr};
    ZRStatus result = 0;
    kernel->callProtected(kernel, QORConnection_connectWorker, &block, &result, 0, frame.journal);
    // The worker takes the journal, device and locale over as soon as it
    // runs (and clears them in the block); a protected call that never
    // started it leaves them here.
    if (block.journal != nullptr) releaseFrame(block.locale, block.journal, block.ioDevice);
    return block.result;
}

}  // namespace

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

QORConnection* QORConnection_new(const char* hostname, uint32_t port, const char* username,
                                 const char* password, const char* soptions, QORError* error) {
    return constructConnection(hostname, port, username, password, soptions, error);
}

QORConnection* QORConnection_newNoError(const char* hostname, uint32_t port, const char* username,
                                        const char* password, const char* soptions) {
    return constructConnection(hostname, port, username, password, soptions, nullptr);
}
