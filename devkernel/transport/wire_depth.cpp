/*
 * Tells whether a protobuf message nests its embedded messages deeper than maxMessageNesting,
 * without recursion. A fixed array of Level entries stands in for the call stack, and each entry
 * holds the descriptor of the message being read and the offset where its bytes end. A
 * length-delimited field whose descriptor says it is a message pushes a level, any other field is
 * skipped, and reaching a level's end pops it. Any malformed byte sequence gives false.
 */
#include "devkernel/transport/wire_depth.h"

namespace zrdev {
namespace {

// end is an offset into data; a nested level's end never passes its parent's, because a length is
// checked against the bytes that remain.
struct Level {
    const ProtobufCMessageDescriptor* descriptor;
    size_t end;
};

// Reads at most ten bytes, for shifts 0 to 63. It fails when the input ends, or the tenth byte
// still has its continuation bit set.
bool readVarint(const uint8_t* data, size_t end, size_t* at, uint64_t* value) {
    uint64_t result = 0;
    for (int shift = 0; shift < 64 && *at < end; shift += 7) {
        uint8_t byte = data[(*at)++];
        result |= uint64_t{byte & 0x7fu} << shift;
        if ((byte & 0x80) == 0) {
            *value = result;
            return true;
        }
    }
    return false;
}

}  // namespace

bool nestingIsWithinLimit(const ProtobufCMessageDescriptor* descriptor, const uint8_t* data, size_t length) {
    if (length > 0 && data == nullptr) return false;
    // The outer message takes stack[0], so depth counts it as 1, as maxMessageNesting expects.
    Level stack[maxMessageNesting];
    int depth = 0;
    stack[depth++] = {descriptor, length};
    size_t at = 0;
    // Every round reads at least one byte of the input, or closes a level.
    while (depth > 0) {
        Level& level = stack[depth - 1];
        // A nested level ends exactly at its length, so popping it resumes the parent right after
        // that field.
        if (at == level.end) {
            --depth;
            continue;
        }
        uint64_t key;
        if (!readVarint(data, level.end, &at, &key)) return false;
        uint64_t value;
        switch (key & 7) {
        case PROTOBUF_C_WIRE_TYPE_VARINT:
            if (!readVarint(data, level.end, &at, &value)) return false;
            break;
        case PROTOBUF_C_WIRE_TYPE_64BIT:
            // at never passes level.end, so the subtraction cannot wrap.
            if (level.end - at < 8) return false;
            at += 8;
            break;
        case PROTOBUF_C_WIRE_TYPE_32BIT:
            if (level.end - at < 4) return false;
            at += 4;
            break;
        case PROTOBUF_C_WIRE_TYPE_LENGTH_PREFIXED: {
            // A length that runs past the enclosing message's end is rejected before any level is
            // pushed.
            if (!readVarint(data, level.end, &at, &value) || value > level.end - at) return false;
            // A field number beyond 32 bits, or one the descriptor does not know, counts as not a
            // message, and its bytes are skipped.
            const ProtobufCFieldDescriptor* field =
                key >> 3 <= UINT32_MAX
                    ? protobuf_c_message_descriptor_get_field(level.descriptor, static_cast<unsigned>(key >> 3))
                    : nullptr;
            if (field != nullptr && field->type == PROTOBUF_C_TYPE_MESSAGE) {
                // With the limit 64, the outer message plus 63 nested levels fit; a 64th nested
                // message fails here.
                if (depth == maxMessageNesting) return false;
                stack[depth++] = {static_cast<const ProtobufCMessageDescriptor*>(field->descriptor),
                                  at + static_cast<size_t>(value)};
            } else {
                at += static_cast<size_t>(value);
            }
            break;
        }
        default:
            // Groups, which the schema does not use and protobuf-c cannot read.
            return false;
        }
    }
    return true;
}

}  // namespace zrdev
