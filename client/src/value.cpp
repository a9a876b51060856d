// The getters of a value's type, key and scalar payload, and its destroy.
//
// Numbers are read from the value slot as stored, whatever the type says,
// since every scalar setter writes the same slot.  Pointers are only read
// from a record whose type puts one there: the slot of any other type holds
// a number, or whatever an earlier setter left.
#include <bit>
#include <cstring>

#include "qor/value.h"
#include "value_access.h"
#include "value_views.h"

namespace {

// The failure result of the text and blob getters: never null.
constexpr const char* kEmptyText = "";

}  // namespace

const char* QORValue_getType(QORValue* value) {
    return readValueRecord(value, "unknown",
                           [](QORValue*, const QORValueRecord& r) { return QORValueType_name(r.type); });
}

const char* QORValue_getKey(QORValue* value) {
    return readValueRecord<const char*>(value, nullptr, [](QORValue*, const QORValueRecord& r) { return r.key; });
}

int32_t QORValue_getInt32(QORValue* value) {
    return readValueRecord<int32_t>(value, 0, [](QORValue*, const QORValueRecord& r) {
        return static_cast<int32_t>(static_cast<uint32_t>(r.value));
    });
}

int32_t QORValue_getDate(QORValue* value) { return QORValue_getInt32(value); }

int64_t QORValue_getInt64(QORValue* value) {
    return readValueRecord<int64_t>(value, 0,
                                    [](QORValue*, const QORValueRecord& r) { return static_cast<int64_t>(r.value); });
}

int64_t QORValue_getTime(QORValue* value) { return QORValue_getInt64(value); }

int64_t QORValue_getDateTime(QORValue* value) { return QORValue_getInt64(value); }

double QORValue_getDouble(QORValue* value) {
    return readValueRecord(value, 0.0,
                           [](QORValue*, const QORValueRecord& r) { return std::bit_cast<double>(r.value); });
}

int32_t QORValue_getBoolean(QORValue* value) {
    return readValueRecord<int32_t>(value, 0,
                                    [](QORValue*, const QORValueRecord& r) { return static_cast<int32_t>(r.value & 0xFF); });
}

const char* QORValue_getString(QORValue* value) {
    return readValueRecord(value, kEmptyText, [](QORValue*, const QORValueRecord& r) {
        return r.type == QOR_TYPE_STRING ? reinterpret_cast<const char*>(r.value) : kEmptyText;
    });
}

const void* QORValue_getBlob(QORValue* value) {
    return readValueRecord<const void*>(value, kEmptyText, [](QORValue*, const QORValueRecord& r) -> const void* {
        return r.type == QOR_TYPE_BLOB ? reinterpret_cast<const void*>(r.value) : kEmptyText;
    });
}

int64_t QORValue_blobNBytes(QORValue* value) {
    return readValueRecord<int64_t>(value, 0, [](QORValue*, const QORValueRecord& r) { return r.count; });
}

void QORValue_destroy(QORValue* value) {
    if (value == nullptr) return;
    if (value->pool == nullptr) {
        // Not taken from any pool: whoever allocated the record gives it back.
        std::memset(static_cast<void*>(value), 0, sizeof(QORValue));
        value->destroyed = 1;
        return;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    giveBackBlock(value->base64Text);
    std::memset(static_cast<void*>(value), 0, sizeof(QORValue));
    value->destroyed = 1;
    giveBackBlock(value);
}

const char* QORValue_getLastErrorMessage(QORValue* value) {
    return value == nullptr ? QOR_DESTROYED_TEXT : value->errorText;
}
