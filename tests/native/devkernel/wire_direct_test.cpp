// The direct reading and writing of responses and requests against
// protobuf-c's.  For many generated messages, whole, merged with another,
// cut short and with bytes changed, whatever the direct read makes must be
// what protobuf-c reads (the records the general path makes of it), and
// whatever protobuf-c refuses the direct read must leave to the general
// path.  For many generated requests, the direct packing must give
// protobuf-c's bytes, and leave to the general path what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "devkernel/pob_wire_depth.h"
#include "devkernel/pob_packed_message.h"
#include "devkernel/pob_table_data.h"
#include "devkernel/pob_value_messages.h"
#include "devkernel/pob_wire_records.h"
#include "devkernel/pob_wire_request.h"
#include "devkernel/pools.h"
#include "qor.pb-c.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes packed(const ProtobufCMessage* message) {
    Bytes bytes(protobuf_c_message_get_packed_size(message));
    protobuf_c_message_pack(message, bytes.data());
    return bytes;
}

// Generated messages own their texts and nested values here.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    char* text() {
        int kind = below(10);
        if (kind == 0) return nullptr;
        std::string& s = texts_.emplace_back();
        size_t length = kind == 1 ? 0 : kind == 2 ? 5000 : static_cast<size_t>(below(24));
        for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char>(chance(5) ? 0 : 'a' + below(26)));
        if (kind == 3) s += "h\xc3\xa9llo\xff";
        return s.data();
    }

    Qor__Value* value(int depth) {
        Qor__Value* v = &values_.emplace_back();
        qor__value__init(v);
        static const int types[] = {0, 1, 2, 3, 4, 5, 6, 11, 11, 12, 13, 14, 15, 16, 99, -3};
        if (!chance(10)) {
            v->has_type = 1;
            std::memcpy(&v->type, &types[below(sizeof types / sizeof types[0])], sizeof v->type);
        }
        v->key = text();
        if (chance(50)) {
            v->has_int64_value = 1;
            v->int64_value = static_cast<int64_t>(random_()) << 32 | random_();
        }
        if (chance(30)) {
            v->has_double_value = 1;
            v->double_value = chance(10) ? -0.0 : static_cast<double>(random_()) / 7.0;
        }
        if (chance(40)) v->string_value = text();
        if (chance(30)) {
            v->has_blob_value = 1;
            Bytes& b = blobs_.emplace_back(static_cast<size_t>(chance(5) ? 20000 : below(12)));
            for (uint8_t& byte : b) byte = static_cast<uint8_t>(random_());
            v->blob_value = {b.size(), b.data()};
        }
        if (depth < 4 && chance(25)) {
            std::vector<Qor__Value*>& children = lists_.emplace_back();
            int n = below(4);
            for (int i = 0; i < n; ++i) children.push_back(value(depth + 1));
            v->n_value_list_values = children.size();
            v->value_list_values = children.data();
        }
        if (chance(3)) v->table_value = table();
        if (chance(3)) {
            v->has_value_list_type = 1;
            v->value_list_type = QOR__VALUE__TYPE__INT64;
        }
        return v;
    }

    Qor__Table* table() {
        Qor__Table* t = &tables_.emplace_back();
        qor__table__init(t);
        t->name = text();
        return t;
    }

    Bytes response() {
        startMessage();
        Qor__Response r;
        qor__response__init(&r);
        std::vector<Qor__Value*>& results = lists_.emplace_back();
        for (int i = below(6); i > 0; --i) results.push_back(value(0));
        r.n_results = results.size();
        r.results = results.data();
        Qor__Disposition d;
        qor__disposition__init(&d);
        if (chance(60)) {
            d.has_severity = chance(80);
            d.severity = static_cast<Qor__Disposition__Severity>(below(4));
            d.has_reason = chance(50);
            d.reason = static_cast<Qor__Disposition__Reason>(below(16));
            d.formatted_status = text();
            d.debug_info = text();
            d.has_status_code = chance(50);
            d.status_code = static_cast<int32_t>(random_());
            r.disposition = &d;
        }
        std::vector<Qor__LogMessage> logs(static_cast<size_t>(below(3)));
        std::vector<Qor__LogMessage*> logPointers;
        for (Qor__LogMessage& log : logs) {
            qor__log_message__init(&log);
            log.has_level = chance(70);
            log.level = static_cast<Qor__LogLevel>(below(7));
            log.text = text();
            logPointers.push_back(&log);
        }
        r.n_log_messages = logPointers.size();
        r.log_messages = logPointers.data();
        Qor__Performance p;
        qor__performance__init(&p);
        if (chance(30)) {
            p.has_elapsed_time = p.has_cpu_time = p.has_cpu_user_time = 1;
            p.elapsed_time = 1.25;
            p.cpu_time = 3;
            p.cpu_user_time = 0.5;
            p.has_memory = p.has_rows_written = p.has_data_movement_time = p.has_max_memory = 1;
            p.memory = static_cast<int64_t>(random_());
            p.rows_written = -5;
            p.data_movement_time = 1234567;
            p.max_memory = 9;
            r.performance = &p;
        }
        if (chance(50)) {
            r.has_updateflags = 1;
            r.updateflags = below(300) - 20;
        }
        r.description = chance(20) ? text() : nullptr;
        r.has_sequence_number = chance(20);
        return packed(&r.base);
    }

    Bytes request() {
        startMessage();
        Qor__Request q;
        qor__request__init(&q);
        q.action_name = text();
        std::vector<Qor__Value*>& parameters = lists_.emplace_back();
        for (int i = below(6); i > 0; --i) parameters.push_back(value(0));
        q.n_parameters = parameters.size();
        q.parameters = parameters.data();
        q.has_log_level = chance(20);
        q.session_id = chance(20) ? text() : nullptr;
        return packed(&q.base);
    }

    // The message itself, merged with another, cut short, with bytes
    // changed, and with a field the schema does not name.
    std::vector<Bytes> variants(const Bytes& message, const Bytes& other) {
        std::vector<Bytes> out{message};
        Bytes merged = message;
        merged.insert(merged.end(), other.begin(), other.end());
        out.push_back(merged);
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
    std::mt19937 random_;
    // What a message points at, kept in place until the next message.
    std::deque<std::string> texts_;
    std::deque<Bytes> blobs_;
    std::deque<std::vector<Qor__Value*>> lists_;
    std::deque<Qor__Value> values_;
    std::deque<Qor__Table> tables_;

    void startMessage() {
        texts_.clear();
        blobs_.clear();
        lists_.clear();
        values_.clear();
        tables_.clear();
    }
};

std::string textOf(const char* text) { return text == nullptr ? "<null>" : std::string(text); }

// Doubles by their bits: a changed byte may well make a NaN.
uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The record the general path makes of a value (RecordWriter's rules).
void expectValue(const QORValueRecord& record, const Qor__Value& value, const std::string& where) {
    int32_t type = 0;
    if (value.has_type) std::memcpy(&type, &value.type, sizeof type);
    ASSERT_EQ(record.type, type) << where;
    EXPECT_EQ(textOf(record.key), textOf(value.key)) << where;
    switch (type) {
    case 1: case 5: case 14:
        EXPECT_EQ(static_cast<int64_t>(record.value), static_cast<int32_t>(value.int64_value)) << where;
        break;
    case 2: case 15: case 16:
        EXPECT_EQ(static_cast<int64_t>(record.value), value.int64_value) << where;
        break;
    case 3:
        EXPECT_EQ(record.value, bitsOf(value.double_value)) << where;
        break;
    case 4:
        EXPECT_EQ(textOf(reinterpret_cast<const char*>(record.value)),
                  value.string_value != nullptr ? std::string(value.string_value) : std::string())
            << where;
        break;
    case 13: {
        size_t length = value.has_blob_value ? value.blob_value.len : 0;
        ASSERT_EQ(record.count, static_cast<int64_t>(length)) << where;
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.value);
        ASSERT_NE(bytes, nullptr) << where;
        if (length > 0) {
            EXPECT_EQ(std::memcmp(bytes, value.blob_value.data, length), 0) << where;
        }
        EXPECT_EQ(bytes[length], 0) << where;
        break;
    }
    case 11: {
        ASSERT_EQ(record.count, static_cast<int64_t>(value.n_value_list_values)) << where;
        auto** items = reinterpret_cast<QORValueRecord**>(record.value);
        ASSERT_NE(items, nullptr) << where;
        for (size_t i = 0; i < value.n_value_list_values; ++i) {
            expectValue(*items[i], *value.value_list_values[i], where + "/" + std::to_string(i));
        }
        break;
    }
    default:
        break;
    }
}

void expectResponse(const QORDecodedResponse& record, const Qor__Response& message, const std::string& where) {
    ASSERT_EQ(record.disposition != nullptr, message.disposition != nullptr) << where;
    if (const Qor__Disposition* d = message.disposition) {
        int32_t severity, reason;
        std::memcpy(&severity, &d->severity, sizeof severity);
        std::memcpy(&reason, &d->reason, sizeof reason);
        EXPECT_EQ(record.disposition->severity, severity) << where;
        EXPECT_EQ(record.disposition->reason, reason) << where;
        EXPECT_EQ(textOf(record.disposition->formattedStatus), textOf(d->formatted_status)) << where;
        EXPECT_EQ(textOf(record.disposition->debugInfo), textOf(d->debug_info)) << where;
        EXPECT_EQ(record.disposition->statusCode, d->status_code) << where;
    }
    ASSERT_EQ(record.resultCount, static_cast<int64_t>(message.n_results)) << where;
    for (size_t i = 0; i < message.n_results; ++i) {
        expectValue(*record.results[i], *message.results[i], where + " result " + std::to_string(i));
    }
    ASSERT_EQ(record.logMessageCount, static_cast<int64_t>(message.n_log_messages)) << where;
    for (size_t i = 0; i < message.n_log_messages; ++i) {
        int32_t level;
        std::memcpy(&level, &message.log_messages[i]->level, sizeof level);
        EXPECT_EQ(record.logMessages[i]->level, level) << where;
        EXPECT_EQ(textOf(record.logMessages[i]->text),
                  message.log_messages[i]->text != nullptr ? std::string(message.log_messages[i]->text) : "")
            << where;
    }
    ASSERT_EQ(record.performance != nullptr, message.performance != nullptr) << where;
    if (const Qor__Performance* p = message.performance) {
        EXPECT_EQ(bitsOf(record.performance->elapsedTime), bitsOf(p->elapsed_time)) << where;
        EXPECT_EQ(bitsOf(record.performance->cpuUserTime), bitsOf(p->cpu_user_time)) << where;
        EXPECT_EQ(bitsOf(record.performance->cpuSystemTime), bitsOf(p->cpu_system_time)) << where;
        EXPECT_EQ(record.performance->dataMovementTime, static_cast<double>(p->data_movement_time)) << where;
        EXPECT_EQ(record.performance->systemNodes, p->system_nodes) << where;
        EXPECT_EQ(record.performance->memory, p->memory) << where;
        EXPECT_EQ(record.performance->rowsWritten, p->rows_written) << where;
    }
    EXPECT_EQ(record.updateFlags, message.updateflags) << where;
}

template <typename Message>
Message* protobufRead(const ProtobufCMessageDescriptor* descriptor, const Bytes& bytes) {
    if (!zrdev::nestingIsWithinLimit(descriptor, bytes.data(), bytes.size())) return nullptr;
    return reinterpret_cast<Message*>(protobuf_c_message_unpack(descriptor, nullptr, bytes.size(), bytes.data()));
}

struct Tally {
    int read = 0, general = 0, refused = 0;
};

}  // namespace

TEST(WireRecords, ResponsesReadAsProtobufCReadsThem) {
    Generator generate(20240611);
    ZRPool* pool = zrdev::createPool(nullptr, nullptr, nullptr, "wire records");
    Tally tally;
    for (int round = 0; round < 3000; ++round) {
        Bytes message = generate.response();
        Bytes other = generate.response();
        int variant = 0;
        for (const Bytes& bytes : generate.variants(message, other)) {
            std::string where = "round " + std::to_string(round) + " variant " + std::to_string(variant++);
            auto* reference = protobufRead<Qor__Response>(&qor__response__descriptor, bytes);
            QORDecodedResponse* record = nullptr;
            zrdev::WireRead read = zrdev::readResponseRecords(pool, bytes.data(), bytes.size(), &record);
            bool final = false;
            zrdev::WireRead finalRead = zrdev::responseHasDisposition(bytes.data(), bytes.size(), &final);
            EXPECT_EQ(finalRead, read) << where;
            if (reference == nullptr) {
                EXPECT_EQ(read, zrdev::WireRead::general) << where;
                ++tally.refused;
            } else if (read == zrdev::WireRead::done) {
                expectResponse(*record, *reference, where);
                EXPECT_EQ(final, reference->disposition != nullptr) << where;
                ++tally.read;
            } else {
                EXPECT_EQ(read, zrdev::WireRead::general) << where;
                ++tally.general;
            }
            if (reference != nullptr) protobuf_c_message_free_unpacked(&reference->base, nullptr);
            if (testing::Test::HasFailure()) break;
            pool->reset(pool);
        }
        if (testing::Test::HasFailure()) break;
    }
    pool->destroy(pool);
    // Every kind of outcome came up, the direct read most often.
    EXPECT_GT(tally.read, tally.general);
    EXPECT_GT(tally.general, 100);
    EXPECT_GT(tally.refused, 100);
}

TEST(WireRecords, RequestsReadAsProtobufCReadsThem) {
    Generator generate(7);
    ZRPool* pool = zrdev::createPool(nullptr, nullptr, nullptr, "wire records");
    Tally tally;
    for (int round = 0; round < 3000; ++round) {
        Bytes message = generate.request();
        Bytes other = generate.request();
        int variant = 0;
        for (const Bytes& bytes : generate.variants(message, other)) {
            std::string where = "round " + std::to_string(round) + " variant " + std::to_string(variant++);
            auto* reference = protobufRead<Qor__Request>(&qor__request__descriptor, bytes);
            QORDecodedRequest* record = nullptr;
            zrdev::WireRead read = zrdev::readRequestRecords(pool, bytes.data(), bytes.size(), &record);
            if (reference == nullptr) {
                EXPECT_EQ(read, zrdev::WireRead::general) << where;
                ++tally.refused;
            } else if (read == zrdev::WireRead::done) {
                EXPECT_EQ(textOf(record->actionName), textOf(reference->action_name)) << where;
                ASSERT_EQ(record->parameterCount, static_cast<int64_t>(reference->n_parameters)) << where;
                for (size_t i = 0; i < reference->n_parameters; ++i) {
                    expectValue(*record->parameters[i], *reference->parameters[i], where + " parameter " + std::to_string(i));
                }
                ++tally.read;
            } else {
                EXPECT_EQ(read, zrdev::WireRead::general) << where;
                ++tally.general;
            }
            if (reference != nullptr) protobuf_c_message_free_unpacked(&reference->base, nullptr);
            if (testing::Test::HasFailure()) break;
            pool->reset(pool);
        }
        if (testing::Test::HasFailure()) break;
    }
    pool->destroy(pool);
    EXPECT_GT(tally.read, tally.general);
    EXPECT_GT(tally.general, 100);
    EXPECT_GT(tally.refused, 100);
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
