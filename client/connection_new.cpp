// Making a connection: the frame that every constructor makes (error object,
// output device, locale, journal), then the connect worker inside the
// kernel's protected call, which builds and connects everything else.
#include "client/qor_status.h"
#include "connection_parts.h"
#include "kernel/boot_handle.h"
#include "kernel/bridge_io_device.h"
#include "kernel/bridge_journal.h"
#include "kernel/bridge_python.h"
#include "object_frame.h"

namespace {

// A connection made without an error object still shows why it failed:
// its own error object's text goes out as an error line.
void printAndDestroyOwnError(QORError* own) {
    if (own->errorText[0] != '\0') journalPrint(own->journal, ZR_LEVEL_ERROR, u"%Us", 3, own->errorText);
    QORError_destroy(own);
}

// The output device, locale and journal of the class, then the worker.
QORConnection* connectInFrame(ZRHndl* kernel, const char* hostname, uint32_t port, const char* username,
                              const char* password, const char* soptions, QORError* error) {
    ZRIODevice* device = createIODevice(kernel, "QORConnection IO");
    if (device == nullptr) {
        raisePythonError("Could not create IO device", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ZRLocale* locale = chooseLocale(kernel, soptions);
    ZRJournal* journal = createClassJournal(kernel, device, locale, nullptr, "QORConnection");
    if (journal == nullptr) {
        raisePythonError("Could not create a journal", -1, PYTHON_RUNTIME_ERROR);
        releaseFrame(locale, nullptr, device);
        return nullptr;
    }
    QORConnectWorkerBlock block{hostname, port, username, password, soptions, kernel,
                                journal,  device, locale,   error,    nullptr};
    ZRStatus result = 0;
    kernel->callProtected(kernel, QORConnection_connectWorker, &block, &result, 0, journal);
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
    QORError* own = nullptr;
    if (error == nullptr) {
        own = QORError_new(soptions);
        if (own == nullptr) {
            raisePythonError("Could not create error object", -1, PYTHON_RUNTIME_ERROR);
            return nullptr;
        }
        error = own;
    } else {
        error->errorText[0] = '\0';
    }

    QORConnection* connection = nullptr;
    ThreadAttachment thread(kernel);
    if (thread.attached()) {
        connection = connectInFrame(kernel, hostname, port, username, password, soptions, error);
    }
    if (own != nullptr) printAndDestroyOwnError(own);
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
