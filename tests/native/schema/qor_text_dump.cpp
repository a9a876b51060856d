/*
 * Writes a decoded protobuf-c message as text by walking its descriptor rather than any generated
 * type. For each field it reads the raw struct memory at the descriptor's offset: a repeated field
 * yields one line per array element, while an optional field appears only if present. Sub-messages
 * recurse with the path plus "." as prefix, and unknown fields follow the known ones. Every line
 * is appended to one string that dumpQorMessage returns.
 */
#include "qor_text_dump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// memcpy reads a T from any byte offset without alignment or aliasing concerns; offset counts
// bytes from base.
template <class T>
T readAt(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
    return value;
}

template <class T>
T readAt(const void* base) {
    return readAt<T>(base, 0);
}

// Bytes of one element of a field's array (or of the field itself).
size_t elementSize(ProtobufCType type) {
    switch (type) {
    case PROTOBUF_C_TYPE_INT32:
    case PROTOBUF_C_TYPE_SINT32:
    case PROTOBUF_C_TYPE_SFIXED32:
    case PROTOBUF_C_TYPE_UINT32:
    case PROTOBUF_C_TYPE_FIXED32:
    case PROTOBUF_C_TYPE_FLOAT:
    case PROTOBUF_C_TYPE_ENUM:
        return 4;
    case PROTOBUF_C_TYPE_BOOL:
        return sizeof(protobuf_c_boolean);
    case PROTOBUF_C_TYPE_INT64:
    case PROTOBUF_C_TYPE_SINT64:
    case PROTOBUF_C_TYPE_SFIXED64:
    case PROTOBUF_C_TYPE_UINT64:
    case PROTOBUF_C_TYPE_FIXED64:
    case PROTOBUF_C_TYPE_DOUBLE:
        return 8;
    case PROTOBUF_C_TYPE_STRING:
        return sizeof(char*);
    case PROTOBUF_C_TYPE_BYTES:
        return sizeof(ProtobufCBinaryData);
    case PROTOBUF_C_TYPE_MESSAGE:
        return sizeof(ProtobufCMessage*);
    }
    return 0;
}

// Bytes are read as unsigned char so 0x80 and above compare as large values and are escaped.
// escaped[5] fits "\x", two hex digits and the NUL; a quote becomes \x22 and 0xc3 becomes \xc3.
void appendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7e && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    out += '"';
}

void appendMessage(std::string& out, const std::string& prefix, const ProtobufCMessage& message);

// One value of field `field` stored at `value`, as "<path> <value>" lines.
void appendValue(std::string& out, const std::string& path, const ProtobufCFieldDescriptor& field,
                 const void* value) {
    char number[32];
    out += path;
    out += ' ';
    switch (field.type) {
    case PROTOBUF_C_TYPE_INT32:
    case PROTOBUF_C_TYPE_SINT32:
    case PROTOBUF_C_TYPE_SFIXED32:
        std::snprintf(number, sizeof number, "%" PRId32, readAt<int32_t>(value));
        out += number;
        break;
    case PROTOBUF_C_TYPE_UINT32:
    case PROTOBUF_C_TYPE_FIXED32:
        std::snprintf(number, sizeof number, "%" PRIu32, readAt<uint32_t>(value));
        out += number;
        break;
    case PROTOBUF_C_TYPE_INT64:
    case PROTOBUF_C_TYPE_SINT64:
    case PROTOBUF_C_TYPE_SFIXED64:
        std::snprintf(number, sizeof number, "%" PRId64, readAt<int64_t>(value));
        out += number;
        break;
    case PROTOBUF_C_TYPE_UINT64:
    case PROTOBUF_C_TYPE_FIXED64:
        std::snprintf(number, sizeof number, "%" PRIu64, readAt<uint64_t>(value));
        out += number;
        break;
    case PROTOBUF_C_TYPE_FLOAT:
        // Floats and doubles print their raw bits so NaN payloads and -0.0 survive; e.g. 0.125
        // prints as 0x3fc0000000000000.
        std::snprintf(number, sizeof number, "0x%08" PRIx32, readAt<uint32_t>(value));
        out += number;
        break;
    case PROTOBUF_C_TYPE_DOUBLE:
        std::snprintf(number, sizeof number, "0x%016" PRIx64, readAt<uint64_t>(value));
        out += number;
        break;
    case PROTOBUF_C_TYPE_BOOL:
        out += readAt<protobuf_c_boolean>(value) ? "true" : "false";
        break;
    case PROTOBUF_C_TYPE_ENUM: {
        const int32_t code = readAt<int32_t>(value);
        // An enum value missing from the enumeration falls back to its number, so unknown codes
        // still print.
        const auto* named = protobuf_c_enum_descriptor_get_value(
            static_cast<const ProtobufCEnumDescriptor*>(field.descriptor), code);
        if (named) {
            out += named->name;
        } else {
            std::snprintf(number, sizeof number, "%" PRId32, code);
            out += number;
        }
        break;
    }
    case PROTOBUF_C_TYPE_STRING:
        appendQuoted(out, readAt<const char*>(value));
        break;
    case PROTOBUF_C_TYPE_BYTES: {
        const auto data = readAt<ProtobufCBinaryData>(value);
        // A zero length yields an empty view without touching data, which may be null.
        appendQuoted(out, data.len ? std::string_view(reinterpret_cast<const char*>(data.data), data.len)
                                   : std::string_view());
        break;
    }
    case PROTOBUF_C_TYPE_MESSAGE:
        // Returns early because "message\n" already ends this line; the sub-message's own lines
        // follow with the longer prefix, e.g. "disposition.debug_info_obsolete.causes[0]".
        out += "message\n";
        appendMessage(out, path + ".", *readAt<const ProtobufCMessage*>(value));
        return;
    }
    out += '\n';
}

// Whether the optional field `field` of `message` is present.
bool isPresent(const ProtobufCMessage& message, const ProtobufCFieldDescriptor& field) {
    // Strings and sub-messages have no has_ flag: a non-null pointer means present. Every other
    // optional type keeps its flag at quantifier_offset.
    if (field.type == PROTOBUF_C_TYPE_STRING || field.type == PROTOBUF_C_TYPE_MESSAGE) {
        return readAt<const void*>(&message, field.offset) != nullptr;
    }
    return readAt<protobuf_c_boolean>(&message, field.quantifier_offset) != 0;
}

void appendMessage(std::string& out, const std::string& prefix, const ProtobufCMessage& message) {
    const ProtobufCMessageDescriptor& descriptor = *message.descriptor;
    for (unsigned i = 0; i < descriptor.n_fields; ++i) {
        const ProtobufCFieldDescriptor& field = descriptor.fields[i];
        const std::string path = prefix + field.name;
        if (field.label == PROTOBUF_C_LABEL_REPEATED) {
            // For a repeated field quantifier_offset holds the n_ count and offset holds the array
            // pointer.
            const auto count = readAt<size_t>(&message, field.quantifier_offset);
            const auto* elements = readAt<const char*>(&message, field.offset);
            for (size_t k = 0; k < count; ++k) {
                appendValue(out, path + "[" + std::to_string(k) + "]", field,
                            elements + k * elementSize(field.type));
            }
        } else if (isPresent(message, field)) {
            appendValue(out, path, field, reinterpret_cast<const char*>(&message) + field.offset);
        }
    }
    // Unknown fields print only tag, wire type and length, never their bytes, under the current
    // prefix.
    for (unsigned i = 0; i < message.n_unknown_fields; ++i) {
        const ProtobufCMessageUnknownField& unknown = message.unknown_fields[i];
        out += prefix + "?" + std::to_string(unknown.tag) + " wire " + std::to_string(unknown.wire_type) +
               " length " + std::to_string(unknown.len) + "\n";
    }
}

}  // namespace

// The empty prefix makes top-level paths bare field names.
std::string dumpQorMessage(const ProtobufCMessage& message) {
    std::string out;
    appendMessage(out, "", message);
    return out;
}
