// The initialisers of the "qor" messages: one per message, named by its
// descriptor, and each leaves a record with every field zero, absent or
// empty, whatever the memory held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qor_messages.h"

namespace {

// The full names the messages go by on the wire, in kQorMessages' order.
const char* const kFullNames[] = {
    "qor.Request",
    "qor.Response",
    "qor.Value",
    "qor.Table",
    "qor.Column",
    "qor.Cell",
    "qor.Items",
    "qor.LogMessage",
    "qor.Disposition",
    "qor.DebugInfo",
    "qor.DebugInfo.TracebackElement",
    "qor.DebugInfo.TracebackElement.SourceLocation",
    "qor.Performance",
    "qor.Metric",
    "qor.IdentExchange",
};
// Keeps the name table and kQorMessages the same length, so index i in the tests below stays
// inside both arrays.
static_assert(std::size(kFullNames) == std::size(kQorMessages));

// Bytes a singular field takes in the record, from its protobuf-c type: strings and submessages
// are one pointer, bytes a ProtobufCBinaryData, the listed 64-bit types and double 8, and every
// type not listed 4.
size_t storedSize(const ProtobufCFieldDescriptor& field) {
    switch (field.type) {
    case PROTOBUF_C_TYPE_STRING:
    case PROTOBUF_C_TYPE_MESSAGE:
        return sizeof(void*);
    case PROTOBUF_C_TYPE_BYTES:
        return sizeof(ProtobufCBinaryData);
    case PROTOBUF_C_TYPE_INT64:
    case PROTOBUF_C_TYPE_SINT64:
    case PROTOBUF_C_TYPE_UINT64:
    case PROTOBUF_C_TYPE_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

// True when every byte from offset up to offset + size in the record is 0, so a null pointer, a
// false flag and a zero number all pass alike.
bool allZero(const std::vector<unsigned char>& record, size_t offset, size_t size) {
    return std::all_of(record.begin() + offset, record.begin() + offset + size, [](unsigned char b) { return b == 0; });
}

}  // namespace

// Each descriptor must carry its full name and the package qor, and its message_init must be the
// very function in the entry, so the table cannot pair a descriptor with another message's
// initialiser.
TEST(SchemaInit, EachDescriptorNamesItsInitialiser) {
    for (size_t i = 0; i < std::size(kQorMessages); ++i) {
        const QorMessageEntry& entry = kQorMessages[i];
        SCOPED_TRACE(kFullNames[i]);
        EXPECT_STREQ(entry.descriptor->name, kFullNames[i]);
        EXPECT_STREQ(entry.descriptor->package_name, "qor");
        EXPECT_EQ(entry.descriptor->message_init, entry.init);
    }
}

TEST(SchemaInit, InitialiserLeavesEveryFieldZeroOrAbsent) {
    for (size_t i = 0; i < std::size(kQorMessages); ++i) {
        const ProtobufCMessageDescriptor& descriptor = *kQorMessages[i].descriptor;
        SCOPED_TRACE(descriptor.name);
        // The record starts as 0xa5 bytes rather than zeros, so a field the initialiser does not
        // set shows as non-zero instead of passing by chance.
        std::vector<unsigned char> record(descriptor.sizeof_message, 0xa5);
        auto* message = reinterpret_cast<ProtobufCMessage*>(record.data());
        kQorMessages[i].initialise(message);

        // The header must point back at this descriptor and hold no unknown fields.
        EXPECT_EQ(message->descriptor, &descriptor);
        EXPECT_EQ(message->n_unknown_fields, 0u);
        EXPECT_EQ(message->unknown_fields, nullptr);
        for (unsigned f = 0; f < descriptor.n_fields; ++f) {
            const ProtobufCFieldDescriptor& field = descriptor.fields[f];
            SCOPED_TRACE(field.name);
            // A repeated field is a count at quantifier_offset and an array pointer at offset;
            // both must be zero, an empty list.
            if (field.label == PROTOBUF_C_LABEL_REPEATED) {
                EXPECT_TRUE(allZero(record, field.quantifier_offset, sizeof(size_t)));
                EXPECT_TRUE(allZero(record, field.offset, sizeof(void*)));
            } else {
                // Every other field must be optional with no default, so zero is the only value it
                // can start from.
                EXPECT_EQ(field.label, PROTOBUF_C_LABEL_OPTIONAL);
                EXPECT_EQ(field.default_value, nullptr);
                // A quantifier_offset of 0 means the field has no presence flag, so only its value
                // is checked.
                if (field.quantifier_offset != 0) {
                    EXPECT_TRUE(allZero(record, field.quantifier_offset, sizeof(protobuf_c_boolean)));
                }
                EXPECT_TRUE(allZero(record, field.offset, storedSize(field)));
            }
        }
    }
}

// protoc-c on its own would start this field at IdentUserPass (1), the first
// value of an enumeration that has no 0.
TEST(SchemaInit, IdentExchangeTypeStartsAtZero) {
    // Both the init function and the INIT macro must give type 0, and after the 0xa5 fill the
    // function must also clear has_type.
    Qor__IdentExchange ident;
    std::memset(&ident, 0xa5, sizeof ident);
    qor__ident_exchange__init(&ident);
    EXPECT_EQ(ident.has_type, 0);
    EXPECT_EQ(static_cast<int>(ident.type), 0);

    const Qor__IdentExchange fromMacro = QOR__IDENT_EXCHANGE__INIT;
    EXPECT_EQ(static_cast<int>(fromMacro.type), 0);
}
