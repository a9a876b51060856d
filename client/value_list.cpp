// Value lists with a pool of their own: construction and destroy, on the
// frame every client class shares.
#include "value_list.h"

#include <cstring>

#include "client/qor_status.h"
#include "kernel/boot_handle.h"
#include "kernel/bridge_io_device.h"
#include "kernel/bridge_journal.h"
#include "kernel/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_frame.h"
#include "value_views.h"

namespace {

constexpr const char* kClassName = "QORValueList";

void raise(const char* text) { raisePythonError(text, -1, PYTHON_RUNTIME_ERROR); }

// Builds the list under an attached thread; failures of the pool and of its
// blocks go into `error`.  Null after a failure, with everything made so far
// released.
QORValueList* buildList(ZRHndl* kernel, int32_t n, const char* soptions, QORError* error) {
    ZRIODevice* device = createIODevice(kernel, "QORValueList IO");
    if (device == nullptr) {
        raise("Could not create IO device");
        return nullptr;
    }
    ZRLocale* locale = chooseLocale(kernel, soptions);
    ZRJournal* journal = createClassJournal(kernel, device, locale, error->journal, kClassName);
    if (journal == nullptr) {
        raise("Could not create journal");
        releaseFrame(locale, nullptr, device);
        return nullptr;
    }
    ZRPool* pool = createClassPool(kernel, journal, "QORValueList pool");
    if (pool == nullptr) {
        reportStatus(error, QOR_E_POOL, kClassName);
        releaseFrame(locale, journal, device);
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
        releaseFrame(locale, journal, device);
        return nullptr;
    }

    list->pool = pool;
    list->journal = journal;
    list->ioDevice = device;
    list->locale = locale;
    list->soptions = options;
    list->count = n;
    list->typeTag = "valuelist";
    return list;
}

QORValueList* makeList(int32_t n, const char* soptions, QORError* given) {
    // A negative size is refused before anything is made or written.
    if (n < 0) return nullptr;
    ZRHndl* kernel = getZRHandle();
    if (kernel == nullptr) {
        raise("Could not get ZR handle");
        return nullptr;
    }
    QORError* own = nullptr;
    QORError* error = given;
    if (error == nullptr) {
        own = error = QORError_new(soptions);
        if (own == nullptr) {
            raise("Could not create QORError");
            return nullptr;
        }
    } else {
        error->errorText[0] = '\0';
    }

    QORValueList* list = nullptr;
    {
        ThreadAttachment thread(kernel);
        if (thread.attached()) {
            list = buildList(kernel, n, soptions, error);
            // A failure written into an error object nobody else sees is
            // printed, so that it is not lost with that object.
            if (list == nullptr && own != nullptr && own->errorText[0] != '\0') {
                journalPrint(own->journal, ZR_LEVEL_ERROR, u"%Us", 3, own->errorText);
            }
        }
    }
    if (list == nullptr) {
        QORError_destroy(own);
        return nullptr;
    }
    list->ownError = own;
    return list;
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
