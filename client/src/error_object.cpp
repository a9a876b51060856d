// QORError: the simplest class, and the model of the constructor and destroy
// patterns.  It has no error object to write into, so its own failures are
// printed through its new journal.
#include <cstring>

#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_frame.h"
#include "qor/status.h"

// Builds the error object step by step: kernel handle, attached thread, class frame, pool, then
// the zeroed object and its copied options. Each failure undoes what was made before it and gives
// null.
QORError* QORError_new(const char* soptions) {
    ZRHndl* kernel = getZRHandle();
    if (kernel == nullptr) {
        raisePythonError("Could not get ZR handle", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ThreadAttachment thread(kernel);
    if (!thread.attached()) return nullptr;

    ClassFrame frame;
    if (!openClassFrame(kernel, "QORError", soptions, nullptr, "Could not create a journal", &frame)) return nullptr;

    ZRPool* pool = createClassPool(kernel, frame.journal, "QORError pool");
    if (pool == nullptr) {
        // With no error object to write into, the failure is printed to the frame's own journal
        // before the frame is closed.
        printStatus(frame.journal, ZR_LEVEL_ERROR, QOR_E_POOL, "QORError");
        closeClassFrame(frame);
        return nullptr;
    }
    auto* error = static_cast<QORError*>(poolAllocZeroed(pool, sizeof(QORError)));
    char* options = nullptr;
    if (error == nullptr || !copyOptionString(pool, soptions, &options)) {
        printStatus(frame.journal, ZR_LEVEL_ERROR, QOR_E_ALLOC_NAMED, error == nullptr ? "QORError" : "soptions");
        // The pool was made under the frame's journal, so it is destroyed before the frame is
        // closed.
        pool->destroy(pool);
        closeClassFrame(frame);
        return nullptr;
    }

    error->pool = pool;
    error->journal = frame.journal;
    error->ioDevice = frame.device;
    error->locale = frame.locale;
    error->soptions = options;
    error->typeTag = "error";
    return error;
}

// Releases the frame, then wipes and releases the pool that holds the object itself, so the
// pointer must not be used afterwards.
void QORError_destroy(QORError* error) {
    if (error == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    releaseFrame(error->locale, error->journal, error->ioDevice);
    wipeAndReleasePool(error, sizeof(QORError));
}

// A null object gives the fixed destroyed text rather than null.
const char* QORError_getLastErrorMessage(QORError* error) {
    return error == nullptr ? QOR_DESTROYED_TEXT : error->errorText;
}
