/*
 * Turns decoded qor.Value messages into the client's QORValueRecord records, with every block
 * taken from the caller's pool. block is the one allocator, and its first refusal sets a sticky
 * failed_ flag that stops all later work. text and the blob case keep a pointer that unpacked_
 * adopts and copy anything else with a trailing NUL. values builds the pointer array and the
 * records, and fill recurses through it for lists. Tables and item stores are packed again into
 * pool bytes behind a PobEmbeddedMessage that carries their magic.
 */
#include "devkernel/transport/value_records.h"

#include <cstring>

#include "devkernel/transport/table_data.h"
#include "devkernel/transport/unpack_memory.h"
#include "devkernel/transport/wire_enum.h"

namespace zrdev {

void* RecordWriter::block(uint64_t size) {
    // Once one block has been refused, every later call gives null at once, so a partly built
    // record is never completed.
    if (failed_) return nullptr;
    // A block of 0 bytes is still a distinct, valid address.
    void* memory = pool_->alloc(pool_, size > 0 ? size : 1, ZR_ALLOC_ZERO);
    // The pool is asked for zeroed memory, so a record field that fill does not set, such as count
    // for a string, reads as 0.
    if (memory == nullptr) failed_ = true;
    return memory;
}

const char* RecordWriter::text(const char* source) {
    if (source == nullptr || failed_) return nullptr;
    // A pointer that unpacked_ adopts is returned as it is; any other text is copied here with its
    // NUL.
    if (unpacked_ != nullptr && unpacked_->adopt(source)) return source;
    size_t length = std::strlen(source);
    auto* copy = static_cast<char*>(block(length + 1));
    if (copy != nullptr) std::memcpy(copy, source, length + 1);
    return copy;
}

const char* RecordWriter::textOrEmpty(const char* source) { return text(source != nullptr ? source : ""); }

// The pointer array and the records are two separate blocks. With count 0, each is a 1-byte block,
// so an empty list still gets a non-null array.
QORValueRecord** RecordWriter::values(size_t count, Qor__Value* const* messages) {
    auto** pointers = static_cast<QORValueRecord**>(block(count * sizeof(QORValueRecord*)));
    auto* records = static_cast<QORValueRecord*>(block(count * sizeof(QORValueRecord)));
    if (pointers == nullptr || records == nullptr) return nullptr;
    // The loop stops at the first refused block, and a nested failure inside fill stops it too.
    for (size_t i = 0; i < count && !failed_; ++i) {
        pointers[i] = &records[i];
        fill(*messages[i], records[i]);
    }
    // On any failure the caller gets null rather than a half-filled array; failed() then tells it
    // why.
    return failed_ ? nullptr : pointers;
}

const void* RecordWriter::embedded(const ProtobufCMessage* message, uint64_t magic) {
    if (message == nullptr) return nullptr;
    // The message is packed again into pool bytes. A message of 0 packed bytes still gets a 1-byte
    // block through block.
    size_t length = protobuf_c_message_get_packed_size(message);
    auto* bytes = static_cast<uint8_t*>(block(length));
    auto* data = static_cast<PobEmbeddedMessage*>(block(sizeof(PobEmbeddedMessage)));
    if (bytes == nullptr || data == nullptr) return nullptr;
    protobuf_c_message_pack(message, bytes);
    *data = {magic, bytes, length, 0};
    // The result is the PobEmbeddedMessage record, and the packed bytes live in a separate pool
    // block.
    return data;
}

void RecordWriter::fill(const Qor__Value& message, QORValueRecord& record) {
    // wireEnumCode copies the field's bits, so an unknown type number passes through unchanged; a
    // value without a type reads as nil.
    record.type = message.has_type ? wireEnumCode(message.type) : QOR_TYPE_NIL;
    record.key = text(message.key);
    switch (record.type) {
    case QOR_TYPE_INT32:
    case QOR_TYPE_BOOLEAN:
    // Example: an int64_value of 0x100000005 keeps only its low 32 bits and becomes 5, while -1
    // stays all ones.
    case QOR_TYPE_DATE:
        // As the client's setters store them: 32 bits, sign-extended.
        record.value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(message.int64_value)));
        break;
    case QOR_TYPE_INT64:
    case QOR_TYPE_TIME:
    case QOR_TYPE_DATETIME:
        record.value = static_cast<uint64_t>(message.int64_value);
        break;
    case QOR_TYPE_DOUBLE:
        // The double's bits are copied unchanged into the 64-bit slot; no numeric conversion takes
        // place.
        std::memcpy(&record.value, &message.double_value, sizeof record.value);
        break;
    case QOR_TYPE_STRING:
        // An absent string field reads as its default, the empty text.
        record.value = reinterpret_cast<uint64_t>(textOrEmpty(message.string_value));
        break;
    case QOR_TYPE_BLOB: {
        size_t length = message.has_blob_value ? message.blob_value.len : 0;
        uint8_t* bytes = nullptr;
        // Only a non-empty blob can be adopted. Every other blob, including an empty one, gets a
        // zeroed block of length + 1, so its last byte is the NUL.
        if (length > 0 && !failed_ && unpacked_ != nullptr && unpacked_->adopt(message.blob_value.data)) {
            bytes = message.blob_value.data;   // a NUL byte follows it already
        } else {
            bytes = static_cast<uint8_t*>(block(length + 1));
            if (bytes != nullptr && length > 0) std::memcpy(bytes, message.blob_value.data, length);
        }
        record.value = reinterpret_cast<uint64_t>(bytes);
        record.count = static_cast<int64_t>(length);
        break;
    }
    case QOR_TYPE_LIST:
        // A list recurses through values, so its items' records sit below it in the same pool and
        // come back null if any block was refused.
        record.value = reinterpret_cast<uint64_t>(values(message.n_value_list_values, message.value_list_values));
        record.count = static_cast<int64_t>(message.n_value_list_values);
        break;
    case QOR_TYPE_TABLE:
        record.value = reinterpret_cast<uint64_t>(
            embedded(reinterpret_cast<const ProtobufCMessage*>(message.table_value), pobTableMagic));
        break;
    case QOR_TYPE_ITEMS:
        record.value = reinterpret_cast<uint64_t>(
            embedded(reinterpret_cast<const ProtobufCMessage*>(message.items_value), pobItemsMagic));
        break;
    // Nil and unrecognised type codes keep value 0 from the zeroed block.
    default:
        break;
    }
}

}  // namespace zrdev
