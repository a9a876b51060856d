// QORValue: the getters of a value's type, key and payload, the texts it
// keeps in its own memory, the names of the type codes, its destroy, and the
// value and list objects that show records in another object's pool.
#include <bit>
#include <cstring>
#include <iterator>

#include "kernel/bridge/bridge_messages.h"
#include "kernel/kernel_table.h"
#include "kernel/text/base64.h"
#include "kernel/text/text_wide.h"
#include "object_internal.h"
#include "qor/value.h"
#include "qor/value_list.h"
#include "value_internal.h"

using namespace qorclient;

// The getters of a value's type, key and scalar payload, and its destroy.
//
// Numbers are read from the value slot as stored, whatever the type says,
// since every scalar setter writes the same slot.  Pointers are only read
// from a record whose type puts one there: the slot of any other type holds
// a number, or whatever an earlier setter left.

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

// The texts a value keeps in its own memory: the decimal text of its 64-bit
// payload and the base64 text of its blob.  Each stays valid until the next
// call of the same kind on the value, or its destroy.

namespace {

// The payload in decimal, through the value's locale, into numberText.
const char* numberText(QORValue* value) {
    if (value == nullptr) return nullptr;  // the text would have nowhere to live
    const int64_t number = QORValue_getInt64(value);
    if (isBareValue(value)) {
        std::memcpy(value->numberText, "0", 2);
        return value->numberText;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    uint64_t length = 0;
    formatWideToBuffer(value->locale, u"%lld", 0, value->numberText, QOR_NUMBER_TEXT_BYTES, &length,
                       static_cast<long long>(number));
    value->numberText[length] = '\0';
    uint64_t start = 0;
    while (start < length && isInRangeTable(static_cast<unsigned char>(value->numberText[start])) != 0) ++start;
    return value->numberText + start;
}

}  // namespace

const char* QORValue_getInt64AsString(QORValue* value) { return numberText(value); }

const char* QORValue_getTimeAsString(QORValue* value) { return numberText(value); }

const char* QORValue_getDateTimeAsString(QORValue* value) { return numberText(value); }

const char* QORValue_getBlobBase64(QORValue* value) {
    return readValueRecord<const char*>(value, nullptr, [](QORValue* v, const QORValueRecord& r) -> const char* {
        // Only a blob's slot points at bytes; a length without bytes has
        // nothing to encode.
        if (r.type != QOR_TYPE_BLOB || r.count < 0) return nullptr;
        const auto* data = reinterpret_cast<const uint8_t*>(r.value);
        const auto n = static_cast<uint64_t>(r.count);
        if (data == nullptr && n > 0) return nullptr;

        const uint64_t needed = (n + 2) / 3 * 4 + 1;
        if (v->base64Capacity < needed) {
            giveBackBlock(v->base64Text);
            v->base64Text = nullptr;
            v->base64Capacity = 0;
            v->base64Text = static_cast<char*>(v->pool->alloc(v->pool, needed, 0));
            if (v->base64Text == nullptr) return nullptr;
            v->base64Capacity = needed;
        }
        char* text = v->base64Text;
        uint64_t capacity = v->base64Capacity;
        if (base64Encode(v->pool, data, n, &text, &capacity) != ZR_OK) return nullptr;
        return v->base64Text;
    });
}

// The names of the value type codes, as getType gives them.  The gaps are
// codes the wire schema has retired.

namespace {

constexpr const char* kTypeNames[] = {
    "nil",      // 0
    "int32",    // 1
    "int64",    // 2
    "double",   // 3
    "string",   // 4
    "boolean",  // 5
    "unknown",  // 6
    "table",    // 7
    "unknown",  // 8
    "items",    // 9
    "unknown",  // 10
    "list",     // 11
    "unknown",  // 12
    "blob",     // 13
    "date",     // 14
    "time",     // 15
    "datetime", // 16
};

}  // namespace

const char* QORValueType_name(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(std::size(kTypeNames))) return "unknown";
    return kTypeNames[code];
}

// Values and lists over records that live in another object's pool, and
// the item storage of lists.

namespace {

void shareParentFrame(QORObjectHeader* child, const QORObjectHeader* parent) {
    child->pool = parent->pool;
    child->journal = parent->journal;
    child->soptions = parent->soptions;
    child->locale = parent->locale;
}

}  // namespace

namespace qorclient {

void giveBackBlock(void* block) {
    if (block != nullptr && kernelTable != nullptr) kernelTable->freeMemory(block);
}

bool allocateItemStorage(ZRPool* pool, int32_t n, QORValueRecord** records, QORValueRecord*** pointers) {
    const uint64_t entries = n > 0 ? static_cast<uint64_t>(n) : 1;
    *records = static_cast<QORValueRecord*>(poolAllocZeroed(pool, entries * sizeof(QORValueRecord)));
    *pointers = static_cast<QORValueRecord**>(poolAllocZeroed(pool, entries * sizeof(QORValueRecord*)));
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
    list->sharesParentPool = 1;
    list->typeTag = "valuelist";
    return list;
}

}  // namespace qorclient
