// The top level of an encoded qor.Response, walked field by field in the
// protocol-buffer encoding: a key (field number and wire type) as a varint,
// then the field's bytes, whose length the wire type tells.  Keys and
// lengths are read within the bounds protobuf-c's decoder sets, the one the
// schema is carried for, so that the walk refuses what the decode refuses
// at this level and accepts what it accepts.
#include "connection_internal.h"

#include <cstdint>

using namespace qorclient;

namespace {

constexpr uint32_t kDispositionField = 1;
constexpr uint32_t kVarint = 0;
constexpr uint32_t kFixed64 = 1;
constexpr uint32_t kLengthDelimited = 2;
constexpr uint32_t kFixed32 = 5;
// The longest key: a 32-bit field number after the three bits of the wire type.
constexpr int kKeyBytes = 5;
// The longest length prefix; its value must stay below 2 GiB.
constexpr int kLengthBytes = 5;
constexpr uint64_t kLargestLength = INT32_MAX;
constexpr int kVarintBytes = 10;

class WireCursor {
public:
    WireCursor(const uint8_t* data, uint64_t length) : at_(data), end_(data + length) {}

    bool atEnd() const { return at_ == end_; }

    // The field number and wire type of the next key.  A key of one byte
    // must name a field; field 0 is no field.
    bool readKey(uint32_t* field, uint32_t* wireType) {
        const uint8_t* start = at_;
        uint64_t key = 0;
        if (!readVarint(kKeyBytes, &key)) return false;
        if (at_ - start == 1 && (key >> 3) == 0) return false;
        *field = static_cast<uint32_t>(key >> 3);
        *wireType = static_cast<uint32_t>(key & 7);
        return true;
    }

    // Steps over a field's bytes; false for a wire type the schema never
    // uses (groups among them) or bytes that run past the end.
    bool skipField(uint32_t wireType) {
        uint64_t bytes = 0;
        switch (wireType) {
            case kVarint:
                return readVarint(kVarintBytes, &bytes);
            case kFixed64:
                bytes = 8;
                break;
            case kFixed32:
                bytes = 4;
                break;
            case kLengthDelimited:
                if (!readVarint(kLengthBytes, &bytes) || bytes > kLargestLength) return false;
                break;
            default:
                return false;
        }
        if (bytes > static_cast<uint64_t>(end_ - at_)) return false;
        at_ += bytes;
        return true;
    }

private:
    // A varint of at most `maxBytes` bytes; false when it is longer or runs
    // past the end.
    bool readVarint(int maxBytes, uint64_t* value) {
        uint64_t result = 0;
        for (int i = 0; i < maxBytes && at_ != end_; ++i) {
            const uint8_t byte = *at_++;
            result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
            if ((byte & 0x80) == 0) {
                *value = result;
                return true;
            }
        }
        return false;
    }

    const uint8_t* at_;
    const uint8_t* end_;
};

}  // namespace

namespace qorclient {

bool responseCarriesDisposition(const ZRPobMessage* message) {
    if (message == nullptr || (message->type != 0 && message->type != ZRPOB_TYPE_RESPONSE)) return false;
    if (message->data == nullptr || message->length == 0) return false;
    WireCursor cursor(static_cast<const uint8_t*>(message->data), message->length);
    // The walk goes on to the end after the disposition is found, so that
    // bytes the transport would refuse never count as the last reply.
    bool found = false;
    while (!cursor.atEnd()) {
        uint32_t field = 0;
        uint32_t wireType = 0;
        if (!cursor.readKey(&field, &wireType)) return false;
        if (field == kDispositionField) {
            if (wireType != kLengthDelimited) return false;
            found = true;
        }
        if (!cursor.skipField(wireType)) return false;
    }
    return found;
}

}  // namespace qorclient
