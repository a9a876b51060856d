// Value lists with a pool of their own: construction and destroy, on the
// frame every client class shares.
#include <cstring>

#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/value_list.h"
#include "status.h"
#include "value_internal.h"

using namespace qorclient;

namespace {

constexpr const char* kClassName = "QORValueList";


// Builds the list under an attached thread; failures of the pool and of its
// blocks go into `error`.  Null after a failure, with everything made so far
// released.
QORValueList* buildList(ZRHndl* kernel, int32_t n, const char* soptions, QORError* error) {
    FrameAndPool made;
    if (!made.openFrame(kernel, kClassName, soptions, error->journal, "Could not create journal")) return nullptr;
    ZRPool* pool = made.makePool(kernel, "QORValueList pool");
    if (pool == nullptr) return failConstruction(error, QOR_E_POOL, kClassName);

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
    if (missing != nullptr) return failConstruction(error, QOR_E_ALLOC_NAMED, missing);

    made.handOver(list);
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

// Nested lists: an item of a list becomes a list of its own, whose items
// live in the parent's pool and are part of the parent.

namespace {

QORValueList* createChildList(QORValueList* list, int32_t index, const char* key, int32_t n) {
    if (index < 0 || index >= list->count || list->itemPointers[index] == nullptr || n < 0) {
        reportStatus(list, QOR_E_INDEX, int64_t{index}, 0, int64_t{list->count});
        return nullptr;
    }

    QORValueList* child = newSharedList(list, nullptr, n);
    if (child == nullptr) {
        reportStatus(list, QOR_E_ALLOC_NAMED, "QORValueList");
        return nullptr;
    }
    char* keyCopy = nullptr;
    bool stored = allocateItemStorage(list->pool, n, &child->items, &child->itemPointers);
    if (stored && key != nullptr && key[0] != '\0') {
        keyCopy = poolCopyText(list->pool, key, std::strlen(key));
        stored = keyCopy != nullptr;
    }
    if (!stored) {
        giveBackBlock(child->items);
        giveBackBlock(child->itemPointers);
        giveBackBlock(child);
        reportStatus(list, QOR_E_ALLOC);
        return nullptr;
    }

    // Whatever the item held before is replaced; a list made there earlier
    // keeps working but is no longer part of this one.
    QORValueRecord* item = list->itemPointers[index];
    if (keyCopy != nullptr) item->key = keyCopy;
    item->type = QOR_TYPE_LIST;
    item->count = n;
    item->value = reinterpret_cast<uintptr_t>(child->itemPointers);
    return child;
}

}  // namespace

QORValueList* QORValueList_createListAt(QORValueList* list, int32_t index, const char* key, int32_t n) {
    return readObjectRecord<kListGetter, QORValueList*>(list, &QORValueList::itemPointers, nullptr,
                                                        [&](QORValueList* l, QORValueRecord**) {
                                                            return createChildList(l, index, key, n);
                                                        });
}
