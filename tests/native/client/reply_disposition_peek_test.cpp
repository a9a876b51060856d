// Telling the last reply of an action from its bytes: for well-formed
// encodings, and for those broken at their top level, the answer must be
// the one a full decode gives (protobuf-c here), so that receive never ends
// an action that goes on, nor waits for one that has ended.
#include <gtest/gtest.h>

#include <string>

#include "client/src/connection_internal.h"
#include "qor.pb-c.h"

namespace {

using Bytes = std::string;

// What a full decode says: a qor.Response that unpacks and has a disposition.
bool decodedHasDisposition(const Bytes& bytes) {
    Qor__Response* response =
        qor__response__unpack(nullptr, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    if (response == nullptr) return false;
    const bool has = response->disposition != nullptr;
    qor__response__free_unpacked(response, nullptr);
    return has;
}

bool peek(const Bytes& bytes, uint32_t type = ZRPOB_TYPE_RESPONSE) {
    ZRPobMessage message{};
    message.data = bytes.data();
    message.length = bytes.size();
    message.type = type;
    return qorclient::responseCarriesDisposition(&message);
}

Bytes varint(uint64_t number) {
    Bytes out;
    for (; number >= 0x80; number >>= 7) out += static_cast<char>(number | 0x80);
    return out + static_cast<char>(number);
}

// A disposition of severity 2 and a result value {type 1, key "n"}.
const Bytes kDisposition("\x0a\x02\x08\x02", 4);
const Bytes kResult("\x12\x05\x08\x01\x12\x01n", 7);

struct PeekCase {
    const char* name;
    Bytes bytes;
    bool last;
};

class ReplyPeek : public testing::TestWithParam<PeekCase> {};

TEST_P(ReplyPeek, AgreesWithAFullDecode) {
    const PeekCase& c = GetParam();
    EXPECT_EQ(decodedHasDisposition(c.bytes), c.last) << "the case itself is wrong";
    EXPECT_EQ(peek(c.bytes), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ReplyPeek,
    testing::Values(
        PeekCase{"disposition_only", kDisposition, true},
        PeekCase{"empty_disposition", Bytes("\x0a\x00", 2), true},
        PeekCase{"disposition_after_results", kResult + kResult + kDisposition, true},
        PeekCase{"results_only", kResult, false},
        PeekCase{"log_message_only", Bytes("\x1a\x04\x12\x02hi", 6), false},
        PeekCase{"disposition_twice", kDisposition + kDisposition, true},
        // Fields the schema does not know, of every wire type it can skip,
        // and one whose key takes two bytes.
        PeekCase{"unknown_fields", Bytes("\xa8\x06\x05\x31\x01\x02\x03\x04\x05\x06\x07\x08\x3d\x01\x02\x03\x04", 17) +
                                       kDisposition,
                 true},
        // Keys and lengths at the bounds of the decoder: a field number of
        // more than 29 bits, field 0 in a key of two bytes, keys and length
        // prefixes of more than five bytes, lengths of 2 GiB and more.
        PeekCase{"field_number_of_32_bits", varint(uint64_t{0xfffffffe} << 3 | 2) + Bytes(1, '\0') + kDisposition,
                 true},
        PeekCase{"field_zero_in_two_bytes", Bytes("\x82\x00\x00", 3) + kDisposition, true},
        PeekCase{"length_beyond_32_bits", Bytes("\x7a\x81\x80\x80\x80\x10", 6) + Bytes(1, '\0') + kDisposition,
                 false},
        PeekCase{"key_of_six_bytes", Bytes("\x8a\x80\x80\x80\x80\x00\x00", 7), false},
        PeekCase{"length_of_six_bytes", Bytes("\x0a\x80\x80\x80\x80\x80\x00", 7), false},
        PeekCase{"length_of_2_gib", Bytes("\x0a\x80\x80\x80\x80\x08", 6), false},
        PeekCase{"disposition_as_a_number", Bytes("\x08\x01", 2), false},
        PeekCase{"disposition_cut_short", Bytes("\x0a\x05\x08\x02", 4), false},
        PeekCase{"disposition_then_cut_result", kDisposition + Bytes("\x12\x09\x08", 3), false},
        PeekCase{"disposition_then_field_zero", kDisposition + Bytes("\x00\x01", 2), false},
        PeekCase{"disposition_then_group", kDisposition + Bytes("\x7b\x7c", 2), false},
        PeekCase{"disposition_then_endless_varint", kDisposition + Bytes(11, '\xff'), false},
        PeekCase{"key_cut_short", kDisposition + Bytes("\x80", 1), false}),
    [](const testing::TestParamInfo<PeekCase>& info) { return std::string(info.param.name); });

TEST(ReplyPeekMessages, OnlyResponsesWithDataCount) {
    EXPECT_TRUE(peek(kDisposition, 0));   // type 0 counts as a response
    EXPECT_FALSE(peek(kDisposition, ZRPOB_TYPE_REQUEST));
    EXPECT_FALSE(peek(Bytes()));
    EXPECT_FALSE(qorclient::responseCarriesDisposition(nullptr));
    ZRPobMessage noData{};
    noData.length = 4;
    noData.type = ZRPOB_TYPE_RESPONSE;
    EXPECT_FALSE(qorclient::responseCarriesDisposition(&noData));
}

}  // namespace
