/*
 * Turns the caller's value records into protobuf-c Qor__Value messages for sending. build starts
 * at depth 1, fill copies each record's slot into the field its type selects, and lists recurse
 * through buildLevel one level deeper. Arrays come from memory_, while key, string and blob fields
 * point into the records, so the records must stay unchanged until the messages are packed.
 * longData_ notes any string or blob of at least longValueBytes.
 */
#include "devkernel/transport/value_messages.h"

#include <cstring>

#include "devkernel/transport/table_data.h"
#include "devkernel/transport/wire_depth.h"
#include "devkernel/transport/wire_enum.h"

namespace zrdev {
namespace {

// The outer message and a table's own columns need their levels too.
constexpr int maxListDepth = maxMessageNesting - 3;

// Only the low 32 bits count, read as signed: 0xFFFFFFFF becomes -1, and 0x100000005 becomes 5.
int64_t low32SignExtended(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

ValueMessages::~ValueMessages() {
    // Embedded messages were unpacked with protobuf-c's default allocator, not memory_, so each is
    // freed here.
    for (ProtobufCMessage* message : embedded_) protobuf_c_message_free_unpacked(message, nullptr);
}

ZRStatus ValueMessages::build(QORValueRecord* const* records, int64_t count, size_t* messageCount,
                              Qor__Value*** messages) {
    return buildLevel(records, count, 1, messageCount, messages);
}

ZRStatus ValueMessages::buildLevel(QORValueRecord* const* records, int64_t count, int depth,
                                   size_t* messageCount, Qor__Value*** messages) {
    *messageCount = 0;
    *messages = nullptr;
    // Outputs are cleared first, so a failure leaves an empty list; list levels count from 1, and
    // any nested past maxListDepth is bad input.
    if (count < 0 || (count > 0 && records == nullptr) || depth > maxListDepth) return ZR_BAD_INPUT;
    if (count == 0) return ZR_OK;
    auto items = static_cast<size_t>(count);
    // Checking against the struct size, the larger of the two takes, keeps both multiplications
    // from wrapping.
    if (items > SIZE_MAX / sizeof(Qor__Value)) return ZR_NO_MEMORY;
    auto** array = static_cast<Qor__Value**>(memory_.take(items * sizeof(Qor__Value*)));
    auto* values = static_cast<Qor__Value*>(memory_.take(items * sizeof(Qor__Value)));
    if (array == nullptr || values == nullptr) return ZR_NO_MEMORY;
    for (size_t i = 0; i < items; ++i) {
        if (records[i] == nullptr) return ZR_BAD_INPUT;
        Qor__Value& message = values[i];
        qor__value__init(&message);
        array[i] = &message;
        if (ZRStatus status = fill(*records[i], depth, message); status != ZR_OK) return status;
    }
    *messageCount = items;
    *messages = array;
    return ZR_OK;
}

ProtobufCMessage* ValueMessages::unpackEmbedded(uint64_t value, uint64_t magic,
                                                const ProtobufCMessageDescriptor* descriptor) {
    // `value` is the address of a PobEmbeddedMessage whose magic must match the record's type, so
    // a table record carrying item-store bytes is refused.
    const auto* data = reinterpret_cast<const PobEmbeddedMessage*>(value);
    if (data == nullptr || data->magic != magic ||
        !nestingIsWithinLimit(descriptor, data->bytes, data->length)) {
        return nullptr;
    }
    // The nesting check has already run, so bytes nested too deep never reach protobuf-c; the
    // result is kept for the destructor.
    ProtobufCMessage* message = protobuf_c_message_unpack(descriptor, nullptr, data->length, data->bytes);
    if (message != nullptr) embedded_.push_back(message);
    return message;
}

ZRStatus ValueMessages::fill(const QORValueRecord& record, int depth, Qor__Value& message) {
    message.has_type = 1;
    setWireEnumCode(message.type, record.type);
    message.key = const_cast<char*>(record.key);
    switch (record.type) {
    case QOR_TYPE_INT32:
    case QOR_TYPE_BOOLEAN:
    case QOR_TYPE_DATE:
        // These records hold a 32-bit number sign-extended to the slot.
        message.has_int64_value = 1;
        message.int64_value = low32SignExtended(record.value);
        break;
    case QOR_TYPE_INT64:
    case QOR_TYPE_TIME:
    case QOR_TYPE_DATETIME:
        message.has_int64_value = 1;
        message.int64_value = static_cast<int64_t>(record.value);
        break;
    case QOR_TYPE_DOUBLE:
        message.has_double_value = 1;
        // The slot holds the double's bits, so they are copied, not converted.
        std::memcpy(&message.double_value, &record.value, sizeof message.double_value);
        break;
    case QOR_TYPE_STRING:
        message.string_value = reinterpret_cast<char*>(record.value);
        // Looks no further than a long value's length.
        if (!longData_ && message.string_value != nullptr &&
            strnlen(message.string_value, longValueBytes) == longValueBytes) {
            longData_ = true;
        }
        break;
    case QOR_TYPE_BLOB:
        if (record.count < 0) return ZR_BAD_INPUT;
        // A blob without bytes (a null pointer whatever its count) goes as
        // an empty one: there is nothing that could be read for it.
        message.has_blob_value = 1;
        message.blob_value.data = reinterpret_cast<uint8_t*>(record.value);
        // A null pointer sends an empty blob even with a positive count.
        message.blob_value.len = record.value != 0 ? static_cast<size_t>(record.count) : 0;
        if (message.blob_value.len >= longValueBytes) longData_ = true;
        break;
    case QOR_TYPE_LIST:
        return buildLevel(reinterpret_cast<QORValueRecord* const*>(record.value), record.count, depth + 1,
                          &message.n_value_list_values, &message.value_list_values);
    case QOR_TYPE_TABLE:
        // A null value leaves the field unset, so the message carries only its type and key.
        if (record.value != 0) {
            message.table_value = reinterpret_cast<Qor__Table*>(
                unpackEmbedded(record.value, pobTableMagic, &qor__table__descriptor));
            if (message.table_value == nullptr) return ZR_BAD_INPUT;
        }
        break;
    case QOR_TYPE_ITEMS:
        if (record.value != 0) {
            message.items_value = reinterpret_cast<Qor__Items*>(
                unpackEmbedded(record.value, pobItemsMagic, &qor__items__descriptor));
            if (message.items_value == nullptr) return ZR_BAD_INPUT;
        }
        break;
    default:
        // Nil and the retired codes carry nothing but their type.
        break;
    }
    return ZR_OK;
}

}  // namespace zrdev
