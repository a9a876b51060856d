// Value lists with a pool of their own: construction and destroy, on the
// frame every client class shares.
#include "qor/value_list.h"

#include <cstring>

#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/status.h"
#include "value_views.h"

namespace {

constexpr const char* kClassName = "QORValueList";


// Builds the list under an attached thread; failures of the pool and of its
// blocks go into `error`.  Null after a failure, with everything made so far
// released.
QORValueList* buildList(ZRHndl* kernel, int32_t n, const char* soptions, QORError* error) {
    ClassFrame frame;
    if (!openClassFrame(kernel, kClassName, soptions, error->journal, "Could not create journal", &frame)) {
        return nullptr;
    }
    ZRPool* pool = createClassPool(kernel, frame.journal, "QORValueList pool");
    if (pool == nullptr) {
        reportStatus(error, QOR_E_POOL, kClassName);
        closeClassFrame(frame);
        return nullptr;
    }

    auto* list = static_cast<QORValueList*>(poolAllocZeroed(pool, sizeof(QORValueList)));
    char* options = nullptr;
    const char* missing = nullptr;
    if (list == nullptr) {
        missing = kClassName;
    } else if (!copyOptionString(pool, soptions, &options)) {
        missing = "soptions";
    } else if (!allocateItemStorage(pool, n, &list->items, &list->itemPointers)) {
        missing = kClassName;
    }
    if (missing != nullptr) {
        reportStatus(error, QOR_E_ALLOC_NAMED, missing);
        pool->destroy(pool);
        closeClassFrame(frame);
        return nullptr;
    }

    list->pool = pool;
    list->journal = frame.journal;
    list->ioDevice = frame.device;
    list->locale = frame.locale;
    list->soptions = options;
    list->count = n;
    list->typeTag = "valuelist";
    return list;
}

QORValueList* makeList(int32_t n, const char* soptions, QORError* given) {
    // A negative size is refused before anything is made or written.
    if (n < 0) return nullptr;
    return constructWithErrorObject<QORValueList>(given, soptions, [&](ZRHndl* kernel, QORError* error) {
        return buildList(kernel, n, soptions, error);
    });
}

}  // namespace

QORValueList* QORValueList_new(int32_t n, const char* soptions, QORError* error) {
    return makeList(n, soptions, error);
}

QORValueList* QORValueList_newNoError(int32_t n, const char* soptions) { return makeList(n, soptions, nullptr); }

void QORValueList_destroy(QORValueList* list) {
    if (list == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    if (list->sharesParentPool != 0) {
        // Pool, journal and locale belong to the object that holds this
        // list's memory; the list object itself goes with that pool.
        std::memset(static_cast<void*>(list), 0, sizeof(QORValueList));
        list->destroyed = 1;
        return;
    }
    QORError_destroy(list->ownError);
    releaseFrame(list->locale, list->journal, list->ioDevice);
    wipeAndReleasePool(list, sizeof(QORValueList));
}

int32_t QORValueList_getNItems(QORValueList* list) { return list == nullptr ? 0 : list->count; }

const char* QORValueList_getLastErrorMessage(QORValueList* list) {
    return list == nullptr ? QOR_DESTROYED_TEXT : list->errorText;
}
