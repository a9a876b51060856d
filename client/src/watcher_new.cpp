// Event watchers: construction and destroy, on the frame every client class
// shares.
#include <cstring>

#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/status.h"
#include "qor/watcher.h"

namespace {

constexpr const char* kClassName = "QORConnectionEventWatcher";

// Builds the watcher under an attached thread; its failures go into `error`.
// Null after a failure, with everything made so far released.
QORConnectionEventWatcher* buildWatcher(ZRHndl* kernel, int32_t n, int32_t timeout, const char* soptions,
                                        QORError* error) {
    // On every failure below, closeClassFrame releases the frame's journal, locale and device. On
    // success they are handed to the watcher at the end.
    ClassFrame frame;
    if (!openClassFrame(kernel, kClassName, soptions, error->journal, "Could not create journal", &frame)) {
        return nullptr;
    }
    // A pool failure closes only the frame. From here on every failure goes through `fail`, which
    // also destroys the pool and with it every block taken from it, the watcher and option copy
    // included.
    ZRPool* pool = createClassPool(kernel, frame.journal, "QORConnectionEventWatcher pool");
    if (pool == nullptr) {
        reportStatus(error, QOR_E_POOL, kClassName);
        closeClassFrame(frame);
        return nullptr;
    }
    auto fail = [&]<class... Args>(StatusCode<Args...> code, StatusArgumentOf<Args>... args) -> QORConnectionEventWatcher* {
        reportStatus(error, code, args...);
        pool->destroy(pool);
        closeClassFrame(frame);
        return nullptr;
    };
    // The size is checked only after the pool exists, so a refused size still reports through
    // `error` and tears the pool down.
    if (n < 1) return fail(QOR_E_WATCHER_SIZE);

    auto* watcher = static_cast<QORConnectionEventWatcher*>(poolAllocZeroed(pool, sizeof(QORConnectionEventWatcher)));
    if (watcher == nullptr) return fail(QOR_E_ALLOC_NAMED, kClassName);
    char* options = nullptr;
    if (!copyOptionString(pool, soptions, &options)) return fail(QOR_E_ALLOC_NAMED, "soptions");
    // n is at least 1 here, so the cast cannot wrap and each array gets one entry per slot.
    const auto slots = static_cast<uint64_t>(n);
    watcher->connections = static_cast<QORConnection**>(poolAllocZeroed(pool, slots * sizeof(QORConnection*)));
    watcher->events = static_cast<ZREvent**>(poolAllocZeroed(pool, slots * sizeof(ZREvent*)));
    watcher->slotIds = static_cast<int32_t*>(poolAllocZeroed(pool, slots * sizeof(int32_t)));
    // One check covers all three arrays; destroying the pool in `fail` reclaims whichever of them
    // did succeed.
    if (watcher->connections == nullptr || watcher->events == nullptr || watcher->slotIds == nullptr) {
        return fail(QOR_E_ALLOC);
    }

    // Fields are filled only after every allocation succeeded, so `fail` never meets a half-set
    // watcher; destroy later reads locale, journal and ioDevice from here.
    watcher->pool = pool;
    watcher->journal = frame.journal;
    watcher->kernel = kernel;
    watcher->timeout = timeout;
    watcher->count = n;
    watcher->locale = frame.locale;
    watcher->ioDevice = frame.device;
    watcher->soptions = options;
    watcher->typeTag = "connectioneventwatcher";
    return watcher;
}

// `given` may be null, as the NoError entry passes; the lambda hands the kernel and error object
// it receives to buildWatcher.
QORConnectionEventWatcher* makeWatcher(int32_t n, int32_t timeout, const char* soptions, QORError* given) {
    return constructWithErrorObject<QORConnectionEventWatcher>(given, soptions, [&](ZRHndl* kernel, QORError* error) {
        return buildWatcher(kernel, n, timeout, soptions, error);
    });
}

}  // namespace

QORConnectionEventWatcher* QORConnectionEventWatcher_new(int32_t nconnections, int32_t timeout,
                                                         const char* soptions, QORError* error) {
    return makeWatcher(nconnections, timeout, soptions, error);
}

QORConnectionEventWatcher* QORConnectionEventWatcher_newNoError(int32_t nconnections, int32_t timeout,
                                                                const char* soptions) {
    return makeWatcher(nconnections, timeout, soptions, nullptr);
}

// The watched connections are not the watcher's: they are left alone.
void QORConnectionEventWatcher_destroy(QORConnectionEventWatcher* watcher) {
    if (watcher == nullptr) return;
    // If the thread cannot be attached, nothing is released.
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    QORError_destroy(watcher->ownError);
    // The frame is released before the pool because the watcher itself lives in that pool and its
    // fields are read here.
    releaseFrame(watcher->locale, watcher->journal, watcher->ioDevice);
    wipeAndReleasePool(watcher, sizeof(QORConnectionEventWatcher));
}

// The text returned is the watcher's own buffer, valid until destroy.
const char* QORConnectionEventWatcher_getLastErrorMessage(QORConnectionEventWatcher* watcher) {
    return watcher == nullptr ? QOR_DESTROYED_TEXT : watcher->errorText;
}
