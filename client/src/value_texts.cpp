// The texts a value keeps in its own memory: the decimal text of its 64-bit
// payload and the base64 text of its blob.  Each stays valid until the next
// call of the same kind on the value, or its destroy.
#include <cstring>

#include "kernel/base64.h"
#include "kernel/bridge_messages.h"
#include "kernel/text_wide.h"
#include "qor/value.h"
#include "value_access.h"
#include "value_views.h"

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
