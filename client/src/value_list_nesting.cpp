// Nested lists: an item of a list becomes a list of its own, whose items
// live in the parent's pool and are part of the parent.
#include <cstring>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/status.h"
#include "qor/value_list.h"
#include "value_views.h"

QORValueList* QORValueList_createListAt(QORValueList* list, int32_t index, const char* key, int32_t n) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    if (list == nullptr) return nullptr;
    list->errorText[0] = '\0';
    if (list->itemPointers == nullptr) {
        reportStatus(list, QOR_E_NO_KERNEL_DATA);
        return nullptr;
    }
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
