// QORError: the simplest class, and the model of the constructor and destroy
// patterns.  It has no error object to write into, so its own failures are
// printed through its new journal.
#include <cstring>

#include "client/qor_status.h"
#include "kernel/boot_handle.h"
#include "kernel/bridge_io_device.h"
#include "kernel/bridge_journal.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_frame.h"

// Builds a QORError step by step: kernel handle, thread attachment, output device, locale,
// journal, pool, then the zeroed object and its copy of the options, releasing what was already
// made whenever a later step fails. Failures before the journal exists raise a Python error; later
// ones are written to the new journal. QORError_destroy releases the same frame and then the
// object's pool, and QORError_getLastErrorMessage reads the text the object holds.
QORError* QORError_new(const char* soptions) {
    ZRHndl* kernel = getZRHandle();
    if (kernel == nullptr) {
        raisePythonError("Could not get ZR handle", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ThreadAttachment thread(kernel);
    if (!thread.attached()) return nullptr;

    ZRIODevice* device = createIODevice(kernel, "QORError IO");
    if (device == nullptr) {
        raisePythonError("Could not create IO device", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ZRLocale* locale = chooseLocale(kernel, soptions);
    ZRJournal* journal = createClassJournal(kernel, device, locale, nullptr, "QORError");
    if (journal == nullptr) {
        raisePythonError("Could not create a journal", -1, PYTHON_RUNTIME_ERROR);
        // No journal exists yet, so only the locale and device are released.
        releaseFrame(locale, nullptr, device);
        return nullptr;
    }

    ZRPool* pool = createClassPool(kernel, journal, "QORError pool");
    if (pool == nullptr) {
        journalMessage(journal, ZR_LEVEL_ERROR, QOR_E_POOL, "QORError");
        releaseFrame(locale, journal, device);
        return nullptr;
    }
    auto* error = static_cast<QORError*>(poolAllocZeroed(pool, sizeof(QORError)));
    char* options = nullptr;
    if (error == nullptr || !copyOptionString(pool, soptions, &options)) {
        // The message names whichever allocation failed: the object itself or the options copy.
        journalMessage(journal, ZR_LEVEL_ERROR, QOR_E_ALLOC_NAMED, error == nullptr ? "QORError" : "soptions");
        // The pool goes before the frame because it was made with the journal.
        pool->destroy(pool);
        releaseFrame(locale, journal, device);
        return nullptr;
    }

    error->pool = pool;
    error->journal = journal;
    error->ioDevice = device;
    error->locale = locale;
    error->soptions = options;
    error->typeTag = "error";
    return error;
}

void QORError_destroy(QORError* error) {
    if (error == nullptr) return;
    ThreadAttachment thread(kernelTable);
    // Without an attachment the error is left as it is.
    if (!thread.attached()) return;
    releaseFrame(error->locale, error->journal, error->ioDevice);
    // The object lives in its own pool, so this comes after the fields read from it are used.
    wipeAndReleasePool(error, sizeof(QORError));
}

const char* QORError_getLastErrorMessage(QORError* error) {
    // A null error gives a fixed text rather than null.
    return error == nullptr ? QOR_DESTROYED_TEXT : error->errorText;
}
