// Values over the items of a list: a list's item as a value, a list value's
// items one by one or as a list.  What they hand out lives in the pool of
// the object they were taken from and ends with it.
#include "qor/value.h"
#include "qor/value_list.h"
#include "status.h"
#include "value_internal.h"

using namespace qorclient;

namespace {

// The item array of a list value, or null for a value of another type, whose
// slot holds no such array.
QORValueRecord** itemArray(const QORValueRecord& record) {
    return holdsItemList(record) ? reinterpret_cast<QORValueRecord**>(record.value) : nullptr;
}

// A value of another type has no items.
int64_t itemCount(const QORValueRecord& record) {
    return holdsItemList(record) && record.count > 0 && itemArray(record) != nullptr ? record.count : 0;
}

// Item `index` of `items` as a new value in the pool of `parent`.
QORValue* valueAt(QORObjectHeader* parent, QORValueRecord** items, int64_t count, int32_t index) {
    if (index < 0 || index >= count) {
        reportStatus(parent, QOR_E_INDEX, int64_t{index}, 0, count);
        return nullptr;
    }
    QORValue* value = newValueView(parent, items[index]);
    if (value == nullptr) reportStatus(parent, QOR_E_ALLOC_NAMED, "QORValue");
    return value;
}

}  // namespace

int64_t QORValueRecord_listNItems(const QORValueRecord* record) { return itemCount(*record); }

int32_t QORValueRecord_hasKeys(const QORValueRecord* record) {
    // Reads the first item's record in place: nothing is taken from the pool.
    if (itemCount(*record) == 0) return 0;
    const QORValueRecord* first = itemArray(*record)[0];
    return first != nullptr && first->key != nullptr && first->key[0] != '\0' ? 1 : 0;
}

QORValueRecord* const* QORValueRecord_listItems(const QORValueRecord* record) { return itemArray(*record); }

int64_t QORValue_getListNItems(QORValue* value) {
    return readValueRecord<int64_t>(value, 0, [](QORValue*, const QORValueRecord& r) { return itemCount(r); });
}

int32_t QORValue_hasKeys(QORValue* value) {
    return readValueRecord<int32_t>(value, 0,
                                    [](QORValue*, const QORValueRecord& r) { return QORValueRecord_hasKeys(&r); });
}

QORValueList* QORValue_getList(QORValue* value) {
    return readValueRecord<QORValueList*>(value, nullptr, [](QORValue* v, const QORValueRecord& r) -> QORValueList* {
        if (!holdsItemList(r)) return nullptr;
        QORValueList* list = newSharedList(v, itemArray(r), static_cast<int32_t>(itemCount(r)));
        if (list == nullptr) reportStatus(v, QOR_E_ALLOC);
        return list;
    });
}

QORValue* QORValue_getListItem(QORValue* value, int32_t index) {
    return readValueRecord<QORValue*>(value, nullptr, [index](QORValue* v, const QORValueRecord& r) {
        return valueAt(v, itemArray(r), itemCount(r), index);
    });
}

QORValue* QORValue_viewRecord(QORValue* value, QORValueRecord* record) {
    if (value == nullptr || isBareValue(value)) return nullptr;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    return newValueView(value, record);
}

QORValue* QORValueList_getItem(QORValueList* list, int32_t index) {
    return readObjectRecord<kListGetter, QORValue*>(
        list, &QORValueList::itemPointers, nullptr,
        [index](QORValueList* l, QORValueRecord** items) { return valueAt(l, items, l->count, index); });
}
