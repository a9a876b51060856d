// The direct reading and writing of responses and requests against
// protobuf-c's.  For many generated messages that give every field of every
// message, whole, merged with another, shuffled, cut short and with bytes
// changed, whatever the direct read makes must be, member by member, what
// the general path makes of protobuf-c's reading (record_comparison.h), and
// whatever protobuf-c refuses the direct read must leave to the general
// path.  For many generated requests, the direct packing must give
// protobuf-c's bytes, and leave to the general path what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "devkernel/memory/pools.h"
#include "devkernel/transport/codec.h"
#include "devkernel/transport/packed_message.h"
#include "devkernel/transport/status.h"
#include "devkernel/transport/table_data.h"
#include "devkernel/transport/value_messages.h"
#include "devkernel/transport/wire_depth.h"
#include "devkernel/transport/wire_records.h"
#include "devkernel/transport/wire_request.h"
#include "qor.pb-c.h"
#include "record_comparison.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes packed(const ProtobufCMessage* message) {
    Bytes bytes(protobuf_c_message_get_packed_size(message));
    protobuf_c_message_pack(message, bytes.data());
    return bytes;
}

// Fields the direct read leaves to the general path (a table or item store,
// the retired debug message, the extended metrics): given now and then, so
// that most messages are read directly.
bool isRareField(const ProtobufCMessageDescriptor* message, const ProtobufCFieldDescriptor& field) {
    struct Rare {
        const ProtobufCMessageDescriptor* message;
        const char* field;
    };
    static const Rare rare[] = {
        {&qor__value__descriptor, "table_value"},
        {&qor__value__descriptor, "items_value"},
        {&qor__disposition__descriptor, "debug_info_OBSOLETE"},
        {&qor__performance__descriptor, "extended_metrics"},
    };
    for (const Rare& r : rare) {
        if (r.message == message && std::strcmp(r.field, field.name) == 0) return true;
    }
    return false;
}

// Generated messages, made field by field from the schema's descriptors, so
// that every field of every message comes up: each field is given or not at
// random, with generated numbers, enumeration codes in and out of their
// range, texts and bytes short, empty and long (past the size at which the
// general path keeps a text in place), and nested messages.  What a message
// points at lives until the next message.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    Bytes response() { return generated(&qor__response__descriptor); }
    Bytes request() { return generated(&qor__request__descriptor); }

    // The message itself; merged with another; its fields shuffled, and one
    // given twice (the last scalar wins, lists grow, messages merge); cut
    // short; with bytes changed; and with a field the schema does not name.
    std::vector<Bytes> variants(const Bytes& message, const Bytes& other) {
        std::vector<Bytes> out{message};
        Bytes merged = message;
        merged.insert(merged.end(), other.begin(), other.end());
        out.push_back(merged);
        std::vector<Bytes> fields;
        if (splitFields(message, &fields) && !fields.empty()) {
            std::shuffle(fields.begin(), fields.end(), random_);
            fields.push_back(fields[static_cast<size_t>(below(static_cast<int>(fields.size())))]);
            Bytes shuffled;
            for (const Bytes& f : fields) shuffled.insert(shuffled.end(), f.begin(), f.end());
            out.push_back(shuffled);
        }
        if (!message.empty()) {
            out.emplace_back(message.begin(), message.begin() + below(static_cast<int>(message.size())));
            for (int flips = 1; flips <= 3; ++flips) {
                Bytes changed = message;
                for (int i = 0; i < flips; ++i) {
                    changed[static_cast<size_t>(below(static_cast<int>(changed.size())))] ^=
                        static_cast<uint8_t>(1u << below(8));
                }
                out.push_back(changed);
            }
        }
        Bytes unknown = message;
        unknown.insert(unknown.end(), {0xf8, 0x06, 0x01});   // field 111, a varint
        out.push_back(unknown);
        return out;
    }

private:
    Bytes generated(const ProtobufCMessageDescriptor* descriptor) {
        blocks_.clear();
        return packed(message(descriptor, 0));
    }

    void* memory(size_t size) {
        auto& block = blocks_.emplace_back(new uint64_t[(size + 7) / 8 + 1]());
        return block.get();
    }

    ProtobufCMessage* message(const ProtobufCMessageDescriptor* descriptor, int depth) {
        auto* m = static_cast<ProtobufCMessage*>(memory(descriptor->sizeof_message));
        protobuf_c_message_init(descriptor, m);
        for (unsigned i = 0; i < descriptor->n_fields; ++i) {
            const ProtobufCFieldDescriptor& field = descriptor->fields[i];
            if (!chance(isRareField(descriptor, field) ? 1 : 60)) continue;
            if (field.type == PROTOBUF_C_TYPE_MESSAGE && depth >= 4) continue;
            auto* base = reinterpret_cast<uint8_t*>(m);
            if (field.label == PROTOBUF_C_LABEL_REPEATED) {
                size_t count = static_cast<size_t>(below(depth == 0 ? 6 : 4));
                size_t size = elementSize(field);
                auto* items = static_cast<uint8_t*>(memory(count * size));
                for (size_t n = 0; n < count; ++n) element(field, items + n * size, depth);
                std::memcpy(base + field.quantifier_offset, &count, sizeof count);
                std::memcpy(base + field.offset, &items, sizeof items);
            } else {
                element(field, base + field.offset, depth);
                if (hasFlag(field)) {
                    protobuf_c_boolean given = 1;
                    std::memcpy(base + field.quantifier_offset, &given, sizeof given);
                }
            }
        }
        return m;
    }

    // Optional scalars and bytes carry a has_ flag; texts and messages are
    // given by a pointer that is not null.
    static bool hasFlag(const ProtobufCFieldDescriptor& field) {
        return field.type != PROTOBUF_C_TYPE_STRING && field.type != PROTOBUF_C_TYPE_MESSAGE;
    }

    static size_t elementSize(const ProtobufCFieldDescriptor& field) {
        switch (field.type) {
        case PROTOBUF_C_TYPE_INT64: case PROTOBUF_C_TYPE_SINT64: case PROTOBUF_C_TYPE_SFIXED64:
        case PROTOBUF_C_TYPE_UINT64: case PROTOBUF_C_TYPE_FIXED64: case PROTOBUF_C_TYPE_DOUBLE:
            return 8;
        case PROTOBUF_C_TYPE_STRING: case PROTOBUF_C_TYPE_MESSAGE:
            return sizeof(void*);
        case PROTOBUF_C_TYPE_BYTES:
            return sizeof(ProtobufCBinaryData);
        default:
            return 4;   // the 32-bit numbers, floats, booleans and enumerations
        }
    }

    // A number of every size a varint can take, and the limits.
    uint64_t number() {
        switch (below(6)) {
        case 0: return static_cast<uint64_t>(below(200));
        case 1: return static_cast<uint64_t>(-1 - below(200));
        case 2: return uint64_t{1} << below(64);
        case 3: return chance(50) ? uint64_t{INT64_MAX} : uint64_t{1} << 63;
        default: return static_cast<uint64_t>(random_()) << 32 | random_();
        }
    }

    double real() {
        switch (below(8)) {
        case 0: return -0.0;
        case 1: return std::numeric_limits<double>::infinity();
        case 2: {
            uint64_t bits = static_cast<uint64_t>(random_()) << 32 | random_();
            double value;
            std::memcpy(&value, &bits, sizeof value);   // a NaN now and then
            return value;
        }
        default: return static_cast<double>(static_cast<int64_t>(number())) / 7.0;
        }
    }

    char* text() {
        std::string& s = texts_.emplace_back();
        int kind = below(10);
        size_t length = kind == 0 ? 0 : kind == 1 ? 20000 : static_cast<size_t>(below(24));
        for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char>('a' + below(26)));
        if (kind == 2) s += "h\xc3\xa9llo\xff";
        return s.data();
    }

    void element(const ProtobufCFieldDescriptor& field, uint8_t* at, int depth) {
        auto put = [at](auto value) { std::memcpy(at, &value, sizeof value); };
        switch (field.type) {
        case PROTOBUF_C_TYPE_INT64: case PROTOBUF_C_TYPE_SINT64: case PROTOBUF_C_TYPE_SFIXED64:
        case PROTOBUF_C_TYPE_UINT64: case PROTOBUF_C_TYPE_FIXED64:
            put(number());
            break;
        case PROTOBUF_C_TYPE_INT32: case PROTOBUF_C_TYPE_SINT32: case PROTOBUF_C_TYPE_SFIXED32:
        case PROTOBUF_C_TYPE_UINT32: case PROTOBUF_C_TYPE_FIXED32:
            put(static_cast<uint32_t>(number()));
            break;
        case PROTOBUF_C_TYPE_BOOL:
            put(protobuf_c_boolean{chance(50) ? 1 : 0});
            break;
        case PROTOBUF_C_TYPE_FLOAT:
            put(static_cast<float>(real()));
            break;
        case PROTOBUF_C_TYPE_DOUBLE:
            put(real());
            break;
        case PROTOBUF_C_TYPE_ENUM: {
            // Mostly a named code; now and then any 32-bit number, which
            // protobuf-c keeps as it came.
            const auto* codes = static_cast<const ProtobufCEnumDescriptor*>(field.descriptor);
            int32_t code = chance(85) ? codes->values[below(static_cast<int>(codes->n_values))].value
                                      : static_cast<int32_t>(number());
            put(code);
            break;
        }
        case PROTOBUF_C_TYPE_STRING:
            put(text());
            break;
        case PROTOBUF_C_TYPE_BYTES: {
            Bytes& b = blobs_.emplace_back(static_cast<size_t>(chance(5) ? 20000 : below(12)));
            for (uint8_t& byte : b) byte = static_cast<uint8_t>(random_());
            put(ProtobufCBinaryData{b.size(), b.data()});
            break;
        }
        case PROTOBUF_C_TYPE_MESSAGE:
            put(message(static_cast<const ProtobufCMessageDescriptor*>(field.descriptor), depth + 1));
            break;
        }
    }

    // The message's top-level fields, each with its key; false when the
    // bytes do not split.
    static bool splitFields(const Bytes& message, std::vector<Bytes>* fields) {
        size_t at = 0;
        auto varint = [&](uint64_t* value) {
            *value = 0;
            for (int shift = 0; at < message.size() && shift < 64; shift += 7) {
                uint8_t byte = message[at++];
                *value |= uint64_t{byte & 0x7fu} << shift;
                if ((byte & 0x80) == 0) return true;
            }
            return false;
        };
        while (at < message.size()) {
            size_t start = at;
            uint64_t key, value;
            if (!varint(&key)) return false;
            switch (key & 7) {
            case 0: if (!varint(&value)) return false; break;
            case 1: at += 8; break;
            case 2: if (!varint(&value) || value > message.size() - at) return false; at += value; break;
            case 5: at += 4; break;
            default: return false;
            }
            if (at > message.size()) return false;
            fields->emplace_back(message.begin() + static_cast<ptrdiff_t>(start),
                                 message.begin() + static_cast<ptrdiff_t>(at));
        }
        return true;
    }

    std::mt19937 random_;
    std::deque<std::unique_ptr<uint64_t[]>> blocks_;
    std::deque<std::string> texts_;
    std::deque<Bytes> blobs_;
};

std::string hex(const Bytes& bytes) {
    std::string out;
    char digits[4];
    for (size_t i = 0; i < bytes.size() && i < 160; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return bytes.size() > 160 ? out + "..." : out;
}

struct Tally {
    int read = 0, general = 0, refused = 0;
};

// Each message is read directly and by the general path alone, each into a
// pool of its own; whatever the direct read makes must be, member by member,
// what the general path makes, and whatever the general path refuses the
// direct read must leave to it.
class DirectAgainstGeneral {
public:
    DirectAgainstGeneral()
        : direct_(zrdev::createPool(nullptr, nullptr, nullptr, "direct read")),
          general_(zrdev::createPool(nullptr, nullptr, nullptr, "general path")) {}
    ~DirectAgainstGeneral() {
        direct_->destroy(direct_);
        general_->destroy(general_);
    }

    void response(const Bytes& bytes, const std::string& where) {
        QORDecodedResponse* direct = nullptr;
        QORDecodedResponse* general = nullptr;
        zrdev::WireRead read = zrdev::readResponseRecords(direct_, bytes.data(), bytes.size(), &direct);
        ZRStatus status = zrdev::unpackResponseThroughMessages(general_, bytes.data(), bytes.size(), &general);
        bool final = false;
        EXPECT_EQ(zrdev::responseHasDisposition(bytes.data(), bytes.size(), &final), read) << where;
        bool finalGenerally = status == ZR_OK && general->disposition != nullptr;
        EXPECT_EQ(zrdev::isFinalResponse(bytes.data(), bytes.size()), finalGenerally) << where;
        outcome(read, status, where + " " + hex(bytes));
        if (read == zrdev::WireRead::done && status == ZR_OK) {
            EXPECT_EQ(final, finalGenerally) << where;
            EXPECT_EQ(records::firstDifference(direct, general, &members), "") << where << " " << hex(bytes);
        }
        direct_->reset(direct_);
        general_->reset(general_);
    }

    void request(const Bytes& bytes, const std::string& where) {
        QORDecodedRequest* direct = nullptr;
        QORDecodedRequest* general = nullptr;
        zrdev::WireRead read = zrdev::readRequestRecords(direct_, bytes.data(), bytes.size(), &direct);
        ZRStatus status = zrdev::unpackRequestThroughMessages(general_, bytes.data(), bytes.size(), &general);
        outcome(read, status, where + " " + hex(bytes));
        if (read == zrdev::WireRead::done && status == ZR_OK) {
            EXPECT_EQ(records::firstDifference(direct, general, &members), "") << where << " " << hex(bytes);
        }
        direct_->reset(direct_);
        general_->reset(general_);
    }

    // Every member of the records named in `prefixes` held something in
    // some record read directly, and a value of every type that the direct
    // read makes came up.
    void expectEveryMemberReached(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> expected;
        for (const std::string& name : records::everyMemberName()) {
            for (const char* prefix : prefixes) {
                if (name.rfind(prefix, 0) == 0) expected.push_back(name);
            }
        }
        for (int type : {QOR_TYPE_INT32, QOR_TYPE_INT64, QOR_TYPE_DOUBLE, QOR_TYPE_STRING, QOR_TYPE_BOOLEAN,
                         QOR_TYPE_LIST, QOR_TYPE_BLOB, QOR_TYPE_DATE, QOR_TYPE_TIME, QOR_TYPE_DATETIME}) {
            expected.push_back("QORValueRecord.value as type " + std::to_string(type));
        }
        for (const std::string& name : expected) {
            auto found = members.find(name);
            EXPECT_TRUE(found != members.end() && found->second >= 10) << name << " was hardly ever set";
        }
    }

    Tally tally;
    records::MemberTally members;

private:
    void outcome(zrdev::WireRead read, ZRStatus status, const std::string& where) {
        EXPECT_NE(read, zrdev::WireRead::noMemory) << where;
        if (status != ZR_OK) {
            EXPECT_EQ(status, zrdev::ZRPOB_UNDECODABLE) << where;
            EXPECT_EQ(read, zrdev::WireRead::general) << where;
            ++tally.refused;
        } else if (read == zrdev::WireRead::done) {
            ++tally.read;
        } else {
            ++tally.general;
        }
    }

    ZRPool* direct_;
    ZRPool* general_;
};

constexpr uint32_t seeds[] = {20240611, 7, 4099, 65537};

}  // namespace

namespace zrdev {

void PrintTo(WireRead read, std::ostream* out) {
    *out << (read == WireRead::done ? "done" : read == WireRead::general ? "general" : "noMemory");
}

}  // namespace zrdev

TEST(WireRecords, ResponsesReadAsTheGeneralPathReadsThem) {
    DirectAgainstGeneral check;
    for (uint32_t seed : seeds) {
        Generator generate(seed);
        for (int round = 0; round < 800 && !testing::Test::HasFailure(); ++round) {
            Bytes message = generate.response();
            Bytes other = generate.response();
            int variant = 0;
            for (const Bytes& bytes : generate.variants(message, other)) {
                check.response(bytes, "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                          " variant " + std::to_string(variant++));
                if (testing::Test::HasFailure()) break;
            }
        }
    }
    // Every kind of outcome came up, the direct read most often, and the
    // messages reached every member of every record of a response.
    if (testing::Test::HasFailure()) return;
    EXPECT_GT(check.tally.read, check.tally.general);
    EXPECT_GT(check.tally.general, 100);
    EXPECT_GT(check.tally.refused, 100);
    check.expectEveryMemberReached({"QORDecodedResponse.", "QORDispositionRecord.", "QORLogMessageRecord.",
                                    "QORPerformanceRecord.", "QORValueRecord."});
}

TEST(WireRecords, RequestsReadAsTheGeneralPathReadsThem) {
    DirectAgainstGeneral check;
    for (uint32_t seed : seeds) {
        Generator generate(seed);
        for (int round = 0; round < 800 && !testing::Test::HasFailure(); ++round) {
            Bytes message = generate.request();
            Bytes other = generate.request();
            int variant = 0;
            for (const Bytes& bytes : generate.variants(message, other)) {
                check.request(bytes, "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                         " variant " + std::to_string(variant++));
                if (testing::Test::HasFailure()) break;
            }
        }
    }
    if (testing::Test::HasFailure()) return;
    EXPECT_GT(check.tally.read, check.tally.general);
    EXPECT_GT(check.tally.general, 100);
    EXPECT_GT(check.tally.refused, 100);
    check.expectEveryMemberReached({"QORDecodedRequest.", "QORValueRecord."});
}

// Values nested to the limit are read directly; one level more is refused
// by the general path, never read.
TEST(WireRecords, NestingPastTheLimitIsLeftToTheGeneralPath) {
    ZRPool* pool = zrdev::createPool(nullptr, nullptr, nullptr, "wire records");
    for (int levels : {zrdev::maxMessageNesting - 1, zrdev::maxMessageNesting}) {
        // A response (level 1) holding `levels` values, each inside the one before.
        Bytes value;
        for (int i = 0; i < levels; ++i) {
            Bytes outer = {0x08, 0x0b};   // type VALUE_LIST
            if (!value.empty()) {
                outer.push_back(0x52);
                for (size_t n = value.size(); ; n >>= 7) {
                    outer.push_back(static_cast<uint8_t>((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
                    if (n <= 0x7f) break;
                }
                outer.insert(outer.end(), value.begin(), value.end());
            }
            value = outer;
        }
        Bytes response = {0x12};
        for (size_t n = value.size(); ; n >>= 7) {
            response.push_back(static_cast<uint8_t>((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
            if (n <= 0x7f) break;
        }
        response.insert(response.end(), value.begin(), value.end());
        QORDecodedResponse* record = nullptr;
        zrdev::WireRead read = zrdev::readResponseRecords(pool, response.data(), response.size(), &record);
        bool withinLimit = levels + 1 <= zrdev::maxMessageNesting;
        EXPECT_EQ(withinLimit, zrdev::nestingIsWithinLimit(&qor__response__descriptor, response.data(), response.size()));
        EXPECT_EQ(read, withinLimit ? zrdev::WireRead::done : zrdev::WireRead::general) << levels;
        pool->reset(pool);
    }
    pool->destroy(pool);
}

namespace {

// Records of every kind, with now and then what the general path refuses:
// a null record, a negative count, a blob of negative length, lists nested
// past the limit, a stored table.
class RecordGenerator {
public:
    explicit RecordGenerator(uint32_t seed) : random_(seed) {}
    int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    const char* text() {
        int kind = below(12);
        if (kind == 0) return nullptr;
        std::string& s = texts_.emplace_back();
        size_t length = kind == 1 ? 0 : kind == 2 ? 20000 : kind == 3 ? 200 : static_cast<size_t>(below(16));
        for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char>('a' + below(26)));
        return s.c_str();
    }

    QORValueRecord* record(int depth) {
        QORValueRecord& r = records_.emplace_back();
        static const int types[] = {0, 1, 2, 3, 4, 5, 7, 9, 11, 11, 12, 13, 14, 15, 16, 99, -3};
        r.type = types[below(sizeof types / sizeof types[0])];
        r.key = text();
        r.value = static_cast<uint64_t>(random_()) << 32 | random_();
        switch (r.type) {
        case QOR_TYPE_STRING:
            r.value = reinterpret_cast<uint64_t>(text());
            break;
        case QOR_TYPE_BLOB: {
            Bytes& b = blobs_.emplace_back(static_cast<size_t>(chance(5) ? 30000 : below(10)));
            r.value = chance(10) ? 0 : reinterpret_cast<uint64_t>(b.data());
            r.count = chance(3) ? -1 : static_cast<int64_t>(b.size());
            break;
        }
        case QOR_TYPE_LIST: {
            int n = depth < 3 ? below(4) : (chance(2) && depth < 70 ? 1 : 0);
            std::vector<QORValueRecord*>& items = lists_.emplace_back();
            for (int i = 0; i < n; ++i) items.push_back(record(depth + 1));
            r.value = items.empty() && chance(50) ? 0 : reinterpret_cast<uint64_t>(items.data());
            r.count = chance(2) ? -1 : static_cast<int64_t>(items.size());
            if (chance(2) && !items.empty()) items[0] = nullptr;
            break;
        }
        case QOR_TYPE_TABLE:
            // None, a stored table (the general way) or not one at all.
            r.value = chance(30) ? 0 : chance(80) ? reinterpret_cast<uint64_t>(&storedTable_)
                                                  : reinterpret_cast<uint64_t>(&notAStoredMessage_);
            break;
        case QOR_TYPE_ITEMS:
            r.value = 0;
            break;
        default:
            break;
        }
        return &r;
    }

    QORRequestBlock request() {
        texts_.clear();
        blobs_.clear();
        lists_.clear();
        records_.clear();
        QORRequestBlock block{};
        block.actionName = text();
        std::vector<QORValueRecord*>& items = lists_.emplace_back();
        for (int i = below(6); i > 0; --i) items.push_back(record(1));
        block.itemCount = items.size();
        block.items = items.data();
        return block;
    }

private:
    std::mt19937 random_;
    std::deque<std::string> texts_;
    std::deque<Bytes> blobs_;
    std::deque<std::vector<QORValueRecord*>> lists_;
    std::deque<QORValueRecord> records_;
    uint64_t notAStoredMessage_[4] = {};
    const uint8_t tableBytes_[3] = {0x0a, 0x01, 't'};   // qor.Table name "t"
    zrdev::PobEmbeddedMessage storedTable_{zrdev::pobTableMagic, tableBytes_, sizeof tableBytes_, 0};
};

Bytes joined(const zrdev::PackedMessage& packed) {
    Bytes bytes;
    for (size_t i = 0; i < packed.pieceCount(); ++i) {
        const auto* data = static_cast<const uint8_t*>(packed.pieces()[i].iov_base);
        bytes.insert(bytes.end(), data, data + packed.pieces()[i].iov_len);
    }
    return bytes;
}

}  // namespace

TEST(WireRecords, RequestsPackAsProtobufCPacksThem) {
    RecordGenerator generate(99);
    Tally tally;
    for (int round = 0; round < 4000; ++round) {
        QORRequestBlock request = generate.request();
        std::string where = "round " + std::to_string(round);
        zrdev::ValueMessages values;
        Qor__Request message;
        qor__request__init(&message);
        message.action_name = const_cast<char*>(request.actionName);
        ZRStatus built = values.build(request.items, request.itemCount, &message.n_parameters, &message.parameters);
        zrdev::PackedMessage direct;
        zrdev::WritePack written = zrdev::packRequestRecords(request, &direct);
        if (built != ZR_OK) {
            EXPECT_EQ(written, zrdev::WritePack::general) << where;
            ++tally.refused;
        } else if (written == zrdev::WritePack::done) {
            EXPECT_EQ(joined(direct), packed(&message.base)) << where;
            EXPECT_EQ(direct.size(), joined(direct).size()) << where;
            ++tally.read;
        } else {
            EXPECT_EQ(written, zrdev::WritePack::general) << where;
            ++tally.general;
        }
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(tally.read, tally.general);
    EXPECT_GT(tally.general, 100);
    EXPECT_GT(tally.refused, 100);
}
