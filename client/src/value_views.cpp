/*
 * Builds item storage and light value and list objects that live inside another object's pool.
 * allocateItemStorage yields a record block plus a pointer block whose entry i points at record i.
 * newValueView and newSharedList place one object in the parent's pool and pass the parent's pool,
 * journal, option string and locale to it through shareParentFrame, so the object lives and dies
 * with that pool.
 */
#include "value_views.h"

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/value.h"
#include "qor/value_list.h"

namespace {

// Only the pointers are copied, so the child reads the parent's option string and journal rather
// than copies of them.
void shareParentFrame(QORObjectHeader* child, const QORObjectHeader* parent) {
    child->pool = parent->pool;
    child->journal = parent->journal;
    child->soptions = parent->soptions;
    child->locale = parent->locale;
}

}  // namespace

void giveBackBlock(void* block) {
    if (block != nullptr && kernelTable != nullptr) kernelTable->freeMemory(block);
}

bool allocateItemStorage(ZRPool* pool, int32_t n, QORValueRecord** records, QORValueRecord*** pointers) {
    // A size of 0 or below still allocates one entry: n = 0 gives one record and one pointer, and
    // the loop below fills none.
    const uint64_t entries = n > 0 ? static_cast<uint64_t>(n) : 1;
    *records = static_cast<QORValueRecord*>(poolAllocZeroed(pool, entries * sizeof(QORValueRecord)));
    *pointers = static_cast<QORValueRecord**>(poolAllocZeroed(pool, entries * sizeof(QORValueRecord*)));
    // Either block may be the one that failed; giveBackBlock skips the null one.
    if (*records == nullptr || *pointers == nullptr) {
        giveBackBlock(*records);
        giveBackBlock(*pointers);
        *records = nullptr;
        *pointers = nullptr;
        return false;
    }
    for (int32_t i = 0; i < n; ++i) (*pointers)[i] = &(*records)[i];
    return true;
}

bool holdsItemList(const QORValueRecord& record) {
    // An items value carries an item store of the server's own, not records.
    return record.type == QOR_TYPE_LIST;
}

QORValue* newValueView(QORObjectHeader* parent, QORValueRecord* record) {
    auto* value = static_cast<QORValue*>(poolAllocZeroed(parent->pool, sizeof(QORValue)));
    if (value == nullptr) return nullptr;
    shareParentFrame(value, parent);
    value->record = record;
    value->typeTag = "value";
    return value;
}

QORValueList* newSharedList(QORObjectHeader* parent, QORValueRecord** itemPointers, int32_t count) {
    auto* list = static_cast<QORValueList*>(poolAllocZeroed(parent->pool, sizeof(QORValueList)));
    if (list == nullptr) return nullptr;
    shareParentFrame(list, parent);
    list->itemPointers = itemPointers;
    list->count = count;
    // QORValueList_destroy sees this flag and only zeroes the list, leaving the pool to its
    // parent.
    list->sharesParentPool = 1;
    list->typeTag = "valuelist";
    return list;
}
