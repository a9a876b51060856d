// The twelve setters of a value list.  They share every step (attach, null
// list, items array, index, key) and differ only in the item value they
// write, which each one describes as an ItemValue.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/kernel_table.h"
#include "kernel/text/base64.h"
#include "kernel/text/text_utf8.h"
#include "object_internal.h"
#include "qor/value.h"
#include "qor/value_list.h"
#include "status.h"
#include "value_internal.h"

using namespace qorclient;

namespace {

// The one NaN the server reads as a missing value; every NaN is sent as it.
constexpr uint64_t kMissingValueNaN = 0xFFFFD10000000000ull;

enum class Slot {
    keep,    // the value slot keeps what it held
    number,  // the slot receives `number`
    copy,    // the slot points at a pool copy of `bytes`, or is null for null bytes
};

// What a setter writes into its item once the checks have passed.
struct ItemValue {
    int32_t type;
    Slot slot = Slot::keep;
    uint64_t number = 0;
    const void* bytes = nullptr;  // copied with a NUL after them
    uint64_t length = 0;
    bool setsCount = false;       // a blob's count is its length
};

ItemValue numberValue(int32_t type, uint64_t bits) { return ItemValue{type, Slot::number, bits}; }

ItemValue int32Value(int32_t type, int32_t value) {
    return numberValue(type, static_cast<uint64_t>(static_cast<int64_t>(value)));
}

ItemValue int64Value(int32_t type, int64_t value) { return numberValue(type, static_cast<uint64_t>(value)); }

ItemValue bytesValue(int32_t type, const void* bytes, uint64_t length, bool setsCount) {
    return ItemValue{type, Slot::copy, 0, bytes, length, setsCount};
}

// Clears the text and checks the items array and the index: the item, or
// null with the failure reported and its code in *status.
QORValueRecord* checkedItem(QORValueList* list, int32_t index, ZRStatus* status) {
    list->errorText[0] = '\0';
    if (list->itemPointers == nullptr) {
        *status = QOR_E_NO_KERNEL_DATA;
        reportStatus(list, *status);
        return nullptr;
    }
    if (index < 0 || index >= list->count || list->itemPointers[index] == nullptr) {
        *status = QOR_E_INDEX;
        reportStatus(list, QOR_E_INDEX, int64_t{index}, 0, int64_t{list->count});
        return nullptr;
    }
    return list->itemPointers[index];
}

// The key and the bytes are copied into the list's pool before the item is
// touched: a copy that cannot be had leaves the item as it was, and an item
// never points at the caller's memory, which may go as soon as we return.
ZRStatus storeItem(QORValueList* list, QORValueRecord* item, const char* key, const ItemValue& value) {
    char* keyCopy = nullptr;
    if (key != nullptr && key[0] != '\0') {
        keyCopy = poolCopyText(list->pool, key, std::strlen(key));
        if (keyCopy == nullptr) {
            reportStatus(list, QOR_E_ALLOC_NAMED, "key");
            return QOR_E_ALLOC_NAMED;
        }
    }
    uint64_t slot = value.number;
    if (value.slot == Slot::copy && value.bytes != nullptr) {
        // The copy is one byte longer than the data.
        char* copy = value.length < UINT64_MAX
                         ? poolCopyText(list->pool, static_cast<const char*>(value.bytes), value.length)
                         : nullptr;
        if (copy == nullptr) {
            giveBackBlock(keyCopy);
            reportStatus(list, QOR_E_ALLOC_NAMED, QORValueType_name(value.type));
            return QOR_E_ALLOC_NAMED;
        }
        slot = reinterpret_cast<uintptr_t>(copy);
    }

    if (keyCopy != nullptr) item->key = keyCopy;  // without a key the item keeps the one it had
    item->type = value.type;
    if (value.slot != Slot::keep) item->value = slot;
    if (value.setsCount) item->count = static_cast<int64_t>(value.length);
    return QOR_OK;
}

ZRStatus setItem(QORValueList* list, int32_t index, const char* key, const ItemValue& value) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (list == nullptr) return QOR_E_NULL_OBJECT;
    ZRStatus status = QOR_OK;
    QORValueRecord* item = checkedItem(list, index, &status);
    return item == nullptr ? status : storeItem(list, item, key, value);
}

// A text that does not parse or decode is reported like any other failure:
// the setter returns None to Python, and without the text the caller could
// not tell that the item was never set.
ZRStatus refuseText(QORValueList* list, ZRStatus status) {
    list->errorText[0] = '\0';
    reportStatus(list, status);
    return status;
}

ZRStatus parseWholeInt64(ZRLocale* locale, const char* text, int64_t* value) {
    // A locale the kernel did not know is stored as null: nothing can parse.
    if (locale == nullptr) return ZR_NO_SERVICE;
    const char* end = nullptr;
    return localeParseInt64(locale, text, strlenNullSafe(text), ZR_PARSE_WHOLE_TEXT, value, &end);
}

}  // namespace

ZRStatus QORValueList_setNil(QORValueList* list, int32_t index, const char* key) {
    return setItem(list, index, key, ItemValue{QOR_TYPE_NIL});
}

ZRStatus QORValueList_setInt32(QORValueList* list, int32_t index, const char* key, int32_t value) {
    return setItem(list, index, key, int32Value(QOR_TYPE_INT32, value));
}

ZRStatus QORValueList_setInt64(QORValueList* list, int32_t index, const char* key, int64_t value) {
    return setItem(list, index, key, int64Value(QOR_TYPE_INT64, value));
}

ZRStatus QORValueList_setInt64FromString(QORValueList* list, int32_t index, const char* key, const char* text) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (list == nullptr) return QOR_E_NULL_OBJECT;
    int64_t parsed = 0;
    ZRStatus status = parseWholeInt64(list->locale, text, &parsed);
    if (status != QOR_OK) return refuseText(list, status);
    QORValueRecord* item = checkedItem(list, index, &status);
    return item == nullptr ? status : storeItem(list, item, key, int64Value(QOR_TYPE_INT64, parsed));
}

ZRStatus QORValueList_setDouble(QORValueList* list, int32_t index, const char* key, double value) {
    const uint64_t bits = std::isnan(value) ? kMissingValueNaN : std::bit_cast<uint64_t>(value);
    return setItem(list, index, key, numberValue(QOR_TYPE_DOUBLE, bits));
}

ZRStatus QORValueList_setString(QORValueList* list, int32_t index, const char* key, const char* text) {
    return setItem(list, index, key, bytesValue(QOR_TYPE_STRING, text, strlenNullSafe(text), false));
}

ZRStatus QORValueList_setBoolean(QORValueList* list, int32_t index, const char* key, int32_t value) {
    // Stored as given, not reduced to 0 or 1.
    return setItem(list, index, key, int32Value(QOR_TYPE_BOOLEAN, value));
}

ZRStatus QORValueList_setDate(QORValueList* list, int32_t index, const char* key, int32_t value) {
    return setItem(list, index, key, int32Value(QOR_TYPE_DATE, value));
}

ZRStatus QORValueList_setTime(QORValueList* list, int32_t index, const char* key, int64_t value) {
    return setItem(list, index, key, int64Value(QOR_TYPE_TIME, value));
}

ZRStatus QORValueList_setDateTime(QORValueList* list, int32_t index, const char* key, int64_t value) {
    return setItem(list, index, key, int64Value(QOR_TYPE_DATETIME, value));
}

ZRStatus QORValueList_setBlob(QORValueList* list, int32_t index, const char* key, const void* data, uint64_t n) {
    return setItem(list, index, key, bytesValue(QOR_TYPE_BLOB, data, n, true));
}

ZRStatus QORValueList_setBlobFromBase64(QORValueList* list, int32_t index, const char* key, const char* text) {
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return QOR_E_THREAD_ATTACH;
    if (list == nullptr) return QOR_E_NULL_OBJECT;
    ZRStatus status = QOR_OK;
    QORValueRecord* item = checkedItem(list, index, &status);
    if (item == nullptr) return status;
    uint8_t* decoded = nullptr;
    uint64_t length = 0;
    status = base64Decode(list->pool, text, strlenNullSafe(text), &decoded, &length);
    if (status != QOR_OK) return refuseText(list, status);
    // The decoder's block is sized for the text; the item gets an exact copy.
    status = storeItem(list, item, key, bytesValue(QOR_TYPE_BLOB, decoded, length, true));
    giveBackBlock(decoded);
    return status;
}
