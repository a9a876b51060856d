// Formatters: construction and destroy, on the frame every client class
// shares.  A formatter keeps the format and string services loaded for its
// whole life.
#include "qor/formatter.h"

#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/status.h"

namespace {

constexpr const char* kClassName = "QORFormatter";

void releaseExtension(ZRExtension* extension) {
    if (extension != nullptr) extension->release(extension);
}

// Builds the formatter under an attached thread; failures go into `error`.
// Null after a failure, with everything made so far released.
QORFormatter* buildFormatter(ZRHndl* kernel, const char* soptions, QORError* error) {
    ClassFrame frame;
    if (!openClassFrame(kernel, kClassName, soptions, error->journal, "Could not create journal", &frame)) {
        return nullptr;
    }
    ZRPool* pool = createClassPool(kernel, frame.journal, "QORFormatter pool");
    if (pool == nullptr) {
        reportStatus(error, QOR_E_POOL, kClassName);
        closeClassFrame(frame);
        return nullptr;
    }
    auto* formatter = static_cast<QORFormatter*>(poolAllocZeroed(pool, sizeof(QORFormatter)));
    char* options = nullptr;
    if (formatter == nullptr || !copyOptionString(pool, soptions, &options)) {
        reportStatus(error, QOR_E_ALLOC_NAMED, kClassName);
        pool->destroy(pool);
        closeClassFrame(frame);
        return nullptr;
    }

    ZRExtension* formats = kernel->loadExtension(kernel, u"zroxab", 6, frame.journal);
    ZRExtension* strings = formats == nullptr ? nullptr : kernel->loadExtension(kernel, u"zrpelvir", 8, frame.journal);
    if (strings == nullptr) {
        reportStatus(error, QOR_E_EXTENSION, formats == nullptr ? "zroxab" : "zrPelvir");
        releaseExtension(formats);
        pool->destroy(pool);
        closeClassFrame(frame);
        return nullptr;
    }

    formatter->pool = pool;
    formatter->journal = frame.journal;
    formatter->ioDevice = frame.device;
    formatter->locale = frame.locale;
    formatter->soptions = options;
    formatter->formatExtension = formats;
    formatter->stringExtension = reinterpret_cast<ZRPelvir*>(strings);
    formatter->typeTag = "formatter";
    return formatter;
}

QORFormatter* makeFormatter(const char* soptions, QORError* given) {
    return constructWithErrorObject<QORFormatter>(given, soptions, [&](ZRHndl* kernel, QORError* error) {
        return buildFormatter(kernel, soptions, error);
    });
}

}  // namespace

QORFormatter* QORFormatter_new(const char* soptions, QORError* error) { return makeFormatter(soptions, error); }

QORFormatter* QORFormatter_newNoError(const char* soptions) { return makeFormatter(soptions, nullptr); }

void QORFormatter_destroy(QORFormatter* formatter) {
    if (formatter == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    QORError_destroy(formatter->ownError);
    releaseExtension(formatter->formatExtension);
    if (formatter->stringExtension != nullptr) formatter->stringExtension->release(formatter->stringExtension);
    releaseFrame(formatter->locale, formatter->journal, formatter->ioDevice);
    // Texts the callers did not give back go with the pool.
    wipeAndReleasePool(formatter, sizeof(QORFormatter));
}

const char* QORFormatter_getLastErrorMessage(QORFormatter* formatter) {
    return formatter == nullptr ? QOR_DESTROYED_TEXT : formatter->errorText;
}
