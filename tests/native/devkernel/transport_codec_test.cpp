// The transport's codec: requests the client sends, responses and requests
// the server sends, and the data answers the client encodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "devkernel/transport/status.h"
#include "devkernel/transport/table_data.h"
#include "fake_qor_peer.h"
#include "transport_harness.h"
#include "wire_bytes.h"

using namespace devkernel_test;

namespace {

// Starts from a zeroed record. Depending on the type, value carries the scalar's bits, a string or
// blob pointer, or a pointer to an array of record pointers. count is the length for blobs and
// lists.
QORValueRecord record(int32_t type, const char* key, uint64_t value, int64_t count = 0) {
    QORValueRecord r{};
    r.type = type;
    r.key = key;
    r.value = value;
    r.count = count;
    return r;
}

// The memcpy copies the double's bit pattern without type punning, and the record's value field
// stores doubles in that form.
uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t pointer(const void* p) { return reinterpret_cast<uint64_t>(p); }

// This deleter matches qor__*__unpack called with a null allocator, so Unpacked frees each message
// the same way it was allocated.
template <typename Message>
struct Free {
    void operator()(Message* m) const {
        protobuf_c_message_free_unpacked(reinterpret_cast<ProtobufCMessage*>(m), nullptr);
    }
};
template <typename Message>
using Unpacked = std::unique_ptr<Message, Free<Message>>;

// A transport connected to a peer that answers the login, hands the first
// frame the client sends to `seen` and then sends `reply` (if any).
class CodecPeer {
public:
    // The peer's script runs in a fixed order: it answers the login, writes reply before reading
    // anything, and only then reads one client frame. So a receiving test finds the reply already
    // waiting.
    explicit CodecPeer(std::vector<uint8_t> reply = {})
        : peer_([this, reply = std::move(reply)](PeerSocket& socket) {
              answerLogin(socket, nullptr);
              if (!reply.empty()) socket.sendBytes(reply);
              received_ = socket.readFrame(&seen_);
              socket.clientClosed();
          }) {
        // harness is declared before peer_, so it is already constructed when the body connects it
        // to the peer's port.
        EXPECT_EQ(harness.connect(peer_.port()), ZR_OK);
    }
    ~CodecPeer() { harness.transport->disconnect(harness.transport); }
    // Disconnecting lets the peer's script end, and finish() waits for it, so seen_ and received_
    // are complete before they are read. The returned reference lives as long as this CodecPeer.
    const RawFrame& sent() {
        harness.transport->disconnect(harness.transport);
        peer_.finish();
        EXPECT_TRUE(received_);
        return seen_;
    }
    TransportHarness harness;

private:
    // seen_ and received_ are declared before peer_, so they are built before the peer's callback
    // can write them and destroyed only after peer_.
    RawFrame seen_;
    bool received_ = false;
    FakeQorPeer peer_;
};

}  // namespace

// Every request parameter keeps its type number and key. The checks after the loop trace each
// record's value into the field it fills on the wire.
TEST(TransportCodec, RequestCarriesEveryValueTypeAndNestedLists) {
    const char blob[] = {'b', '\0', 'y', 't', 'e'};
    QORValueRecord inner[] = {record(QOR_TYPE_STRING, "deep", pointer("down here"))};
    QORValueRecord* innerPointers[] = {&inner[0]};
    QORValueRecord nested[] = {record(QOR_TYPE_INT32, nullptr, static_cast<uint64_t>(int64_t{-5})),
                               record(QOR_TYPE_LIST, "inner", pointer(innerPointers), 1)};
    QORValueRecord* nestedPointers[] = {&nested[0], &nested[1]};
    QORValueRecord items[] = {
        record(QOR_TYPE_NIL, "nil", 0),
        record(QOR_TYPE_INT32, "i32", static_cast<uint64_t>(int64_t{-2147483647 - 1})),
        record(QOR_TYPE_INT64, "i64", static_cast<uint64_t>(INT64_MIN)),
        record(QOR_TYPE_DOUBLE, "dbl", bitsOf(-0.0)),
        record(QOR_TYPE_STRING, "str", pointer("h\xc3\xa9llo")),
        record(QOR_TYPE_STRING, "nostr", 0),
        record(QOR_TYPE_BOOLEAN, "bool", 2),
        record(QOR_TYPE_BLOB, "blob", pointer(blob), sizeof blob),
        record(QOR_TYPE_BLOB, "noblob", 0, 5),
        record(QOR_TYPE_DATE, "date", static_cast<uint64_t>(int64_t{-1})),
        record(QOR_TYPE_TIME, "time", 86399999999ull),
        record(QOR_TYPE_DATETIME, "datetime", static_cast<uint64_t>(int64_t{-7})),
        record(QOR_TYPE_LIST, "list", pointer(nestedPointers), 2),
        record(QOR_TYPE_LIST, "empty", 0, 0),
        record(12, "retired", 99),
    };
    // The request takes an array of record pointers, not of records, so a pointer array is built
    // over items.
    constexpr size_t n = sizeof items / sizeof items[0];
    QORValueRecord* pointers[n];
    for (size_t i = 0; i < n; ++i) pointers[i] = &items[i];

    CodecPeer peer;
    QORRequestBlock request{};
    request.actionName = "test.echo";
    request.itemCount = n;
    request.items = pointers;
    // The third argument becomes the frame's tag, and requests go out as frame type 2. sendData
    // further down uses tag 4 and produces type 3.
    ASSERT_EQ(peer.harness.transport->sendRequest(peer.harness.transport, &request, 2, 0), ZR_OK);
    const RawFrame& frame = peer.sent();
    EXPECT_EQ(frame.type, 2u);
    EXPECT_EQ(frame.tag, 2u);
    // A null allocator here means the message is later freed with the default allocator, which is
    // what Free does.
    Unpacked<Qor__Request> sent(qor__request__unpack(nullptr, frame.payload.size(), frame.payload.data()));
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent->action_name, "test.echo");
    ASSERT_EQ(sent->n_parameters, n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(sent->parameters[i]->has_type) << i;
        EXPECT_EQ(static_cast<int>(sent->parameters[i]->type), items[i].type) << i;
        EXPECT_STREQ(sent->parameters[i]->key, items[i].key) << i;
    }
    Qor__Value** p = sent->parameters;
    EXPECT_FALSE(p[0]->has_int64_value);
    EXPECT_EQ(p[1]->int64_value, -2147483647 - 1);
    EXPECT_EQ(p[2]->int64_value, INT64_MIN);
    EXPECT_TRUE(p[3]->has_double_value);
    // The sign of -0.0 survives because the value travels as its bit pattern.
    EXPECT_TRUE(std::signbit(p[3]->double_value));
    EXPECT_STREQ(p[4]->string_value, "h\xc3\xa9llo");
    // A string record with a null pointer leaves string_value unset instead of sending an empty
    // text.
    EXPECT_EQ(p[5]->string_value, nullptr);
    // The boolean goes out as the stored number 2, not reduced to 1.
    EXPECT_EQ(p[6]->int64_value, 2);
    ASSERT_EQ(p[7]->blob_value.len, sizeof blob);
    // All five blob bytes arrive, including the NUL at index 1, because count gives the length
    // rather than strlen.
    EXPECT_EQ(std::memcmp(p[7]->blob_value.data, blob, sizeof blob), 0);
    // A blob with a null pointer is still marked present, with length 0, even though its count
    // says 5.
    EXPECT_TRUE(p[8]->has_blob_value);
    EXPECT_EQ(p[8]->blob_value.len, 0u);
    EXPECT_EQ(p[9]->int64_value, -1);
    EXPECT_EQ(p[10]->int64_value, 86399999999);
    EXPECT_EQ(p[11]->int64_value, -7);
    ASSERT_EQ(p[12]->n_value_list_values, 2u);
    // A nested record with no key keeps the key absent.
    EXPECT_EQ(p[12]->value_list_values[0]->key, nullptr);
    EXPECT_EQ(p[12]->value_list_values[0]->int64_value, -5);
    ASSERT_EQ(p[12]->value_list_values[1]->n_value_list_values, 1u);
    EXPECT_STREQ(p[12]->value_list_values[1]->value_list_values[0]->string_value, "down here");
    EXPECT_EQ(p[13]->n_value_list_values, 0u);
    // The type number outside the named ones goes out with its type and key but no value.
    EXPECT_FALSE(p[14]->has_int64_value);
}

// Each malformed request is refused with ZR_BAD_INPUT. The cases are a list whose count of 3 has
// no array behind it, a negative item count, and a list that contains itself.
TEST(TransportCodec, RequestsThatDoNotHoldWhatTheirCountsSayAreRefused) {
    CodecPeer peer;
    ZRPobConnection* transport = peer.harness.transport;
    QORValueRecord list = record(QOR_TYPE_LIST, "broken", 0, 3);
    QORValueRecord* pointers[] = {&list, nullptr};
    QORRequestBlock request{};
    request.actionName = "test.echo";
    request.itemCount = 1;
    request.items = pointers;
    EXPECT_EQ(transport->sendRequest(transport, &request, 2, 0), ZR_BAD_INPUT);
    request.itemCount = -1;
    EXPECT_EQ(transport->sendRequest(transport, &request, 2, 0), ZR_BAD_INPUT);
    // A list that holds itself would never end.
    QORValueRecord* selfPointer[] = {nullptr};
    // self's value points at selfPointer, whose only entry is filled with &self afterwards,
    // because self's address exists only once self is declared.
    QORValueRecord self = record(QOR_TYPE_LIST, "self", pointer(selfPointer), 1);
    selfPointer[0] = &self;
    pointers[0] = &self;
    request.itemCount = 1;
    EXPECT_EQ(transport->sendRequest(transport, &request, 2, 0), ZR_BAD_INPUT);
    // None of the three refusals costs the connection.
    EXPECT_NE(transport->isConnected(transport), 0);
}

namespace {

// The type is marked present so that it is packed. key is cast to non-const because protobuf-c
// fields are plain char*; these messages are only packed and never freed.
Qor__Value value(Qor__Value__Type type, const char* key) {
    Qor__Value v;
    qor__value__init(&v);
    v.has_type = 1;
    v.type = type;
    v.key = const_cast<char*>(key);
    return v;
}

}  // namespace

TEST(TransportCodec, ResponsesDecodeIntoRecordsInThePool) {
    Qor__Value results[9];
    results[0] = value(QOR__VALUE__TYPE__INT32, "i32");
    results[0].has_int64_value = 1;
    results[0].int64_value = -3;
    results[1] = value(QOR__VALUE__TYPE__DOUBLE, nullptr);
    results[1].has_double_value = 1;
    results[1].double_value = 2.5;
    // No string_value is set, and the decoded record shows how a missing text arrives.
    results[2] = value(QOR__VALUE__TYPE__STRING, "absent text");
    results[3] = value(QOR__VALUE__TYPE__BLOB, "blob");
    uint8_t blob[] = {0, 1, 2};
    results[3].has_blob_value = 1;
    results[3].blob_value = {sizeof blob, blob};
    results[4] = value(QOR__VALUE__TYPE__BOOLEAN, "flag");
    results[4].has_int64_value = 1;
    results[4].int64_value = 1;
    results[5] = value(QOR__VALUE__TYPE__DATETIME, "when");
    results[5].has_int64_value = 1;
    results[5].int64_value = INT64_MIN;
    Qor__Value child = value(QOR__VALUE__TYPE__INT64, "child");
    child.has_int64_value = 1;
    child.int64_value = 42;
    Qor__Value* children[] = {&child};
    results[6] = value(QOR__VALUE__TYPE__VALUE_LIST, "list");
    results[6].n_value_list_values = 1;
    results[6].value_list_values = children;
    Qor__Column column;
    qor__column__init(&column);
    column.name = const_cast<char*>("c1");
    Qor__Column* columns[] = {&column};
    Qor__Table table;
    qor__table__init(&table);
    table.name = const_cast<char*>("t");
    table.n_columns = 1;
    table.columns = columns;
    results[7] = value(QOR__VALUE__TYPE__TABLE, "table");
    results[7].table_value = &table;
    Qor__Value untyped;
    qor__value__init(&untyped);
    results[8] = untyped;
    Qor__Value* resultPointers[9];
    for (int i = 0; i < 9; ++i) resultPointers[i] = &results[i];

    Qor__Disposition disposition;
    qor__disposition__init(&disposition);
    // The chained assignment marks all three optional fields present.
    disposition.has_severity = disposition.has_reason = disposition.has_status_code = 1;
    disposition.severity = QOR__DISPOSITION__SEVERITY__ERROR;
    disposition.reason = QOR__DISPOSITION__REASON__EXPIRED_TOKEN;
    disposition.status_code = -2143295463;
    disposition.formatted_status = const_cast<char*>("went wrong");
    Qor__LogMessage logs[2];
    qor__log_message__init(&logs[0]);
    logs[0].has_level = 1;
    logs[0].level = QOR__LOG_LEVEL__LOG_WARN;
    logs[0].text = const_cast<char*>("Parameter [3] is invalid");
    qor__log_message__init(&logs[1]);
    Qor__LogMessage* logPointers[] = {&logs[0], &logs[1]};
    Qor__Performance performance;
    qor__performance__init(&performance);
    performance.has_elapsed_time = performance.has_data_movement_time = performance.has_rows_written = 1;
    performance.elapsed_time = 1.5;
    performance.data_movement_time = 12345;
    performance.rows_written = 77;
    Qor__Response response;
    qor__response__init(&response);
    response.disposition = &disposition;
    response.n_results = 9;
    response.results = resultPointers;
    response.n_log_messages = 2;
    response.log_messages = logPointers;
    response.performance = &performance;
    response.has_updateflags = 1;
    response.updateflags = 5;
    // Built on the stack with pointers to locals, the message is only packed, and decodeResponse
    // below sees nothing but these bytes.
    std::vector<uint8_t> bytes = packed(&response.base);

    TransportHarness harness;
    // The decoded records and their strings are placed in harness.pool.
    QORDecodedResponse* decoded = nullptr;
    ASSERT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, bytes.data(), bytes.size(), &decoded),
              ZR_OK);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->disposition, nullptr);
    // Severity ERROR and reason EXPIRED_TOKEN arrive as the plain enum numbers 2 and 8.
    EXPECT_EQ(decoded->disposition->severity, 2);
    EXPECT_EQ(decoded->disposition->reason, 8);
    // statusCode holds the signed wire number, so it is compared as the same 32 bits against the
    // unsigned status constant.
    EXPECT_EQ(static_cast<uint32_t>(decoded->disposition->statusCode), ZR_LOCALE_REFUSED);
    EXPECT_STREQ(decoded->disposition->formattedStatus, "went wrong");
    // debugInfo is null because the disposition was sent without it.
    EXPECT_EQ(decoded->disposition->debugInfo, nullptr);
    ASSERT_EQ(decoded->logMessageCount, 2);
    EXPECT_EQ(decoded->logMessages[0]->level, 4);
    EXPECT_STREQ(decoded->logMessages[0]->text, "Parameter [3] is invalid");
    // A log message sent without text decodes to an empty string, not null.
    EXPECT_STREQ(decoded->logMessages[1]->text, "");
    ASSERT_NE(decoded->performance, nullptr);
    EXPECT_EQ(decoded->performance->elapsedTime, 1.5);
    EXPECT_EQ(decoded->performance->dataMovementTime, 12345.0);
    EXPECT_EQ(decoded->performance->rowsWritten, 77);
    // rows_read was never marked present, so it reads 0.
    EXPECT_EQ(decoded->performance->rowsRead, 0);
    EXPECT_EQ(decoded->updateFlags, 5);

    ASSERT_EQ(decoded->resultCount, 9);
    QORValueRecord** r = decoded->results;
    EXPECT_EQ(r[0]->type, QOR_TYPE_INT32);
    EXPECT_STREQ(r[0]->key, "i32");
    EXPECT_EQ(static_cast<int64_t>(r[0]->value), -3);
    EXPECT_EQ(r[1]->key, nullptr);
    EXPECT_EQ(r[1]->value, bitsOf(2.5));
    // A string value that was never set decodes to a non-null empty string.
    EXPECT_STREQ(reinterpret_cast<const char*>(r[2]->value), "");
    ASSERT_EQ(r[3]->count, 3);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(r[3]->value), blob, 3), 0);
    // The decoded blob gets a NUL after its three bytes, though count still says 3.
    EXPECT_EQ(reinterpret_cast<const char*>(r[3]->value)[3], '\0');
    EXPECT_EQ(r[4]->value, 1u);
    EXPECT_EQ(static_cast<int64_t>(r[5]->value), INT64_MIN);
    ASSERT_EQ(r[6]->type, QOR_TYPE_LIST);
    ASSERT_EQ(r[6]->count, 1);
    // A decoded list keeps the record-pointer layout used for sending: value points to count
    // entries.
    QORValueRecord* decodedChild = reinterpret_cast<QORValueRecord**>(r[6]->value)[0];
    EXPECT_STREQ(decodedChild->key, "child");
    EXPECT_EQ(decodedChild->value, 42u);
    ASSERT_EQ(r[7]->type, QOR_TYPE_TABLE);
    // A table is not taken apart into records. It stays as a PobEmbeddedMessage that carries the
    // magic and the table's packed bytes, which are unpacked again below to check them.
    const auto* tableData = reinterpret_cast<const zrdev::PobEmbeddedMessage*>(r[7]->value);
    ASSERT_NE(tableData, nullptr);
    EXPECT_EQ(tableData->magic, zrdev::pobTableMagic);
    Unpacked<Qor__Table> kept(qor__table__unpack(nullptr, tableData->length, tableData->bytes));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->name, "t");
    ASSERT_EQ(kept->n_columns, 1u);
    EXPECT_STREQ(kept->columns[0]->name, "c1");
    // A result with no type marked present decodes as QOR_TYPE_NIL.
    EXPECT_EQ(r[8]->type, QOR_TYPE_NIL);

    // A decoded table value goes out again as the same table.
    CodecPeer peer;
    QORRequestBlock request{};
    request.actionName = "test.echo";
    request.itemCount = 1;
    // The decoded pointer array is reused as a one-item request, so the embedded table record is
    // sent back as it came.
    request.items = &r[7];
    ASSERT_EQ(peer.harness.transport->sendRequest(peer.harness.transport, &request, 2, 0), ZR_OK);
    const RawFrame& frame = peer.sent();
    Unpacked<Qor__Request> sent(qor__request__unpack(nullptr, frame.payload.size(), frame.payload.data()));
    ASSERT_NE(sent, nullptr);
    ASSERT_NE(sent->parameters[0]->table_value, nullptr);
    EXPECT_STREQ(sent->parameters[0]->table_value->columns[0]->name, "c1");
}

// Long texts and byte strings leave in place and arrive without a copy of
// their own: what the peer and the records see must be the same bytes all
// the same, between the short fields and in nested lists.
TEST(TransportCodec, LongTextsAndBlobsTravelWholeBothWays) {
    // Every 4093rd byte gets a letter so that a misplaced chunk shows up. For example, i = 4093
    // gives 4093 % 26 = 11, which is 'l'.
    std::string longText(300 * 1024, 'x');
    for (size_t i = 0; i < longText.size(); i += 4093) longText[i] = static_cast<char>('a' + i % 26);
    std::string nestedText(70 * 1024, 'n');
    std::vector<uint8_t> longBlob(100 * 1024);
    // Blob byte i is i*31 mod 256, so byte 9 is 279 - 256 = 23. No run repeats at a short stride.
    for (size_t i = 0; i < longBlob.size(); ++i) longBlob[i] = static_cast<uint8_t>(i * 31);
    QORValueRecord inner[] = {record(QOR_TYPE_STRING, "deep", pointer(nestedText.c_str())),
                              record(QOR_TYPE_INT64, "after", 7)};
    QORValueRecord* innerPointers[] = {&inner[0], &inner[1]};
    QORValueRecord items[] = {record(QOR_TYPE_INT32, "first", 1),
                              record(QOR_TYPE_STRING, "text", pointer(longText.c_str())),
                              record(QOR_TYPE_STRING, "short", pointer("between")),
                              record(QOR_TYPE_BLOB, "blob", pointer(longBlob.data()), static_cast<int64_t>(longBlob.size())),
                              record(QOR_TYPE_LIST, "list", pointer(innerPointers), 2),
                              record(QOR_TYPE_DOUBLE, "last", bitsOf(0.5))};
    constexpr size_t n = sizeof items / sizeof items[0];
    QORValueRecord* pointers[n];
    for (size_t i = 0; i < n; ++i) pointers[i] = &items[i];

    CodecPeer peer;
    QORRequestBlock request{};
    request.actionName = "test.echo";
    request.itemCount = n;
    request.items = pointers;
    ASSERT_EQ(peer.harness.transport->sendRequest(peer.harness.transport, &request, 2, 0), ZR_OK);
    const RawFrame& frame = peer.sent();
    Unpacked<Qor__Request> sent(qor__request__unpack(nullptr, frame.payload.size(), frame.payload.data()));
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->n_parameters, n);
    EXPECT_EQ(sent->parameters[0]->int64_value, 1);
    // The comparison is made through std::string, so all 300 KiB of the received text are
    // compared.
    EXPECT_EQ(sent->parameters[1]->string_value, longText);
    EXPECT_STREQ(sent->parameters[2]->string_value, "between");
    ASSERT_EQ(sent->parameters[3]->blob_value.len, longBlob.size());
    EXPECT_EQ(std::memcmp(sent->parameters[3]->blob_value.data, longBlob.data(), longBlob.size()), 0);
    ASSERT_EQ(sent->parameters[4]->n_value_list_values, 2u);
    EXPECT_EQ(sent->parameters[4]->value_list_values[0]->string_value, nestedText);
    EXPECT_EQ(sent->parameters[4]->value_list_values[1]->int64_value, 7);
    EXPECT_EQ(sent->parameters[5]->double_value, 0.5);
    // Gathered or not, the bytes are protobuf-c's own packing of the message.
    EXPECT_EQ(frame.payload, packed(&sent->base));

    // The same values as a response's results, a text with a NUL inside.
    std::string withNul = longText;
    // protobuf-c packs a string field only up to its first NUL, so the response carries just the
    // first 100000 bytes of longText.
    withNul[100000] = '\0';
    char* unpackedText = sent->parameters[1]->string_value;
    // The pointer is swapped in only while packing. It is restored before sent is freed, because
    // free_unpacked would otherwise free withNul's buffer.
    sent->parameters[1]->string_value = withNul.data();
    Qor__Response response;
    qor__response__init(&response);
    response.n_results = sent->n_parameters;
    // The response borrows sent's parameter array without copying it, and the records it points to
    // stay owned by sent.
    response.results = sent->parameters;
    std::vector<uint8_t> bytes = packed(&response.base);
    sent->parameters[1]->string_value = unpackedText;
    TransportHarness harness;
    QORDecodedResponse* decoded = nullptr;
    ASSERT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, bytes.data(), bytes.size(), &decoded),
              ZR_OK);
    ASSERT_EQ(decoded->resultCount, static_cast<int64_t>(n));
    QORValueRecord** r = decoded->results;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[1]->value)), longText.substr(0, 100000));
    EXPECT_STREQ(reinterpret_cast<const char*>(r[2]->value), "between");
    ASSERT_EQ(r[3]->count, static_cast<int64_t>(longBlob.size()));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(r[3]->value), longBlob.data(), longBlob.size()), 0);
    // Like the short blob earlier, the decoded long blob has a NUL just past its last byte.
    EXPECT_EQ(reinterpret_cast<const char*>(r[3]->value)[longBlob.size()], '\0');
    QORValueRecord** nested = reinterpret_cast<QORValueRecord**>(r[4]->value);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(nested[0]->value)), nestedText);

    // A data answer with the long blob, encoded into one block.
    QORDecodedResponse answer{};
    answer.resultCount = 1;
    // The answer borrows the original long blob record from pointers, not the decoded copy.
    answer.results = &pointers[3];
    void* data = nullptr;
    uint64_t length = 0;
    // encode returns one block holding the whole packed response, which is released below with the
    // kernel's freeMemory.
    ASSERT_EQ(harness.transport->encode(harness.transport, harness.pool, &answer, &data, &length), ZR_OK);
    Unpacked<Qor__Response> encoded(qor__response__unpack(nullptr, length, static_cast<uint8_t*>(data)));
    ASSERT_NE(encoded, nullptr);
    ASSERT_EQ(encoded->results[0]->blob_value.len, longBlob.size());
    EXPECT_EQ(std::memcmp(encoded->results[0]->blob_value.data, longBlob.data(), longBlob.size()), 0);
    harness.kernel->freeMemory(data);
}

TEST(TransportCodec, AResponseWithoutAnythingDecodesToEmptyRecords) {
    TransportHarness harness;
    QORDecodedResponse* decoded = nullptr;
    // A null payload of length 0 is a valid empty response. It decodes to zero counts and null
    // disposition and performance.
    ASSERT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, nullptr, 0, &decoded), ZR_OK);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->disposition, nullptr);
    EXPECT_EQ(decoded->resultCount, 0);
    EXPECT_EQ(decoded->logMessageCount, 0);
    EXPECT_EQ(decoded->performance, nullptr);
}

TEST(TransportCodec, EnumerationNumbersTheSchemaDoesNotNameArriveAndLeaveAsTheyCame) {
    // -1 (ten bytes on the wire), 2^31 (five bytes, which decode as the
    // smallest int32) and 17: as value types, the disposition's severity and
    // reason, and a log message's level.
    const uint64_t minusOne = ~uint64_t{0}, twoTo31 = uint64_t{1} << 31;
    const std::string payload = bytesField(1, numberField(1, minusOne) + numberField(2, twoTo31)) +
                                bytesField(2, numberField(1, minusOne) + bytesField(2, "odd")) +
                                bytesField(2, numberField(1, twoTo31)) + bytesField(2, numberField(1, 17)) +
                                bytesField(3, numberField(1, minusOne) + bytesField(2, "text"));
    // check is shared by both decodes. A failing ASSERT inside it returns from the lambda, not
    // from the test.
    const auto check = [](const QORDecodedResponse* decoded) {
        ASSERT_NE(decoded->disposition, nullptr);
        EXPECT_EQ(decoded->disposition->severity, -1);
        // 2^31 does not fit an int32, so it is read back as INT32_MIN.
        EXPECT_EQ(decoded->disposition->reason, INT32_MIN);
        ASSERT_EQ(decoded->resultCount, 3);
        EXPECT_EQ(decoded->results[0]->type, -1);
        EXPECT_STREQ(decoded->results[0]->key, "odd");
        EXPECT_EQ(decoded->results[1]->type, INT32_MIN);
        EXPECT_EQ(decoded->results[2]->type, 17);
        ASSERT_EQ(decoded->logMessageCount, 1);
        EXPECT_EQ(decoded->logMessages[0]->level, -1);
        EXPECT_STREQ(decoded->logMessages[0]->text, "text");
    };
    TransportHarness harness;
    QORDecodedResponse* decoded = nullptr;
    ASSERT_EQ(
        harness.transport->decodeResponse(harness.transport, harness.pool, payload.data(), payload.size(), &decoded),
        ZR_OK);
    check(decoded);

    // Encoded again (as a data answer is), the numbers stay.
    void* data = nullptr;
    uint64_t length = 0;
    // Encoding the decoded response and decoding it again shows that the unnamed numbers survive a
    // full round trip.
    ASSERT_EQ(harness.transport->encode(harness.transport, harness.pool, decoded, &data, &length), ZR_OK);
    QORDecodedResponse* again = nullptr;
    ASSERT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, data, length, &again), ZR_OK);
    harness.kernel->freeMemory(data);
    check(again);
}

TEST(TransportCodec, RequestsDecodeWithTheirActionAndParameters) {
    Qor__Value status = value(QOR__VALUE__TYPE__INT32, "status");
    // The int64 value is marked present but left at 0 from qor__value__init, and it decodes as 0.
    status.has_int64_value = 1;
    Qor__Value* parameters[] = {&status};
    Qor__Request request;
    qor__request__init(&request);
    request.action_name = const_cast<char*>("test.data");
    request.n_parameters = 1;
    request.parameters = parameters;
    std::vector<uint8_t> bytes = packed(&request.base);
    TransportHarness harness;
    QORDecodedRequest* decoded = nullptr;
    ASSERT_EQ(harness.transport->decodeRequest(harness.transport, harness.pool, bytes.data(), bytes.size(), &decoded),
              ZR_OK);
    EXPECT_STREQ(decoded->actionName, "test.data");
    ASSERT_EQ(decoded->parameterCount, 1);
    EXPECT_STREQ(decoded->parameters[0]->key, "status");
    EXPECT_EQ(decoded->parameters[0]->value, 0u);
    // A two-byte payload that protobuf-c cannot unpack gives ZRPOB_UNDECODABLE, and decoded, set
    // by the previous call, is reset to nullptr.
    EXPECT_EQ(harness.transport->decodeRequest(harness.transport, harness.pool, "\x0a\x09", 2, &decoded),
              zrdev::ZRPOB_UNDECODABLE);
    EXPECT_EQ(decoded, nullptr);
}

namespace {

// A response whose first result nests `levels` value lists (the response
// itself one level more).  Written from the outside in, with the lengths of
// the inner levels known first, so that a deep one costs no more than its
// size.
void putVarint(std::vector<uint8_t>& out, size_t value) {
    // Writes 7 bits per byte, low bits first, with the top bit set on every byte but the last. For
    // 300 this gives 44|0x80 and then 2.
    do {
        out.push_back(static_cast<uint8_t>((value & 0x7f) | (value > 0x7f ? 0x80 : 0)));
        value >>= 7;
    } while (value > 0);
}

// Counts the bytes putVarint would write. For 300 the loop shifts once, so the result is 2.
size_t varintBytes(size_t value) {
    size_t bytes = 1;
    while (value > 0x7f) value >>= 7, ++bytes;
    return bytes;
}

// Each outer level adds 2 type bytes, 1 tag byte and the inner length's varint. So lengths[1] = 3
// + 1 + 2 = 6, and lengths[2] = 3 + 1 + 6 = 10.
std::vector<uint8_t> nestedResponse(int levels) {
    // lengths[i]: the bytes of the value i levels above the innermost one.
    std::vector<size_t> lengths(static_cast<size_t>(levels));
    lengths[0] = 2;   // Value.type = VALUE_LIST
    for (size_t i = 1; i < lengths.size(); ++i) lengths[i] = 3 + varintBytes(lengths[i - 1]) + lengths[i - 1];
    std::vector<uint8_t> bytes = {0x12};   // Response.results
    putVarint(bytes, lengths.back());
    for (size_t i = lengths.size(); i-- > 0;) {
        // These two bytes are the type field that lengths[0] counts as 2, and every level starts
        // with them.
        bytes.push_back(0x08);
        bytes.push_back(11);
        // Only the innermost level has no nested value after its type.
        if (i > 0) {
            bytes.push_back(0x52);   // Value.value_list_values
            putVarint(bytes, lengths[i - 1]);
        }
    }
    return bytes;
}

}  // namespace

TEST(TransportCodec, NestingIsBoundedSoThatNoPayloadCanExhaustTheStack) {
    TransportHarness harness;
    QORDecodedResponse* decoded = nullptr;
    // 63 nested lists is the deepest that still decodes, and one more level is refused.
    std::vector<uint8_t> deepest = nestedResponse(63);
    EXPECT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, deepest.data(), deepest.size(),
                                                &decoded),
              ZR_OK);
    std::vector<uint8_t> tooDeep = nestedResponse(64);
    EXPECT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, tooDeep.data(), tooDeep.size(),
                                                &decoded),
              zrdev::ZRPOB_UNDECODABLE);
    // At 200000 levels the payload is refused outright instead of being decoded until the stack
    // runs out.
    std::vector<uint8_t> hostile = nestedResponse(200000);
    EXPECT_EQ(harness.transport->decodeResponse(harness.transport, harness.pool, hostile.data(), hostile.size(),
                                                &decoded),
              zrdev::ZRPOB_UNDECODABLE);
}

namespace {

// The record a data buffer sends for the end of the data: "nrecs" 0, an
// empty "datablob", and a disposition of severity 0 and reason 0.
struct EndOfData {
    // response points into this object's own members, so an EndOfData must stay where it was
    // built; a copy would still point at the original's records.
    QORValueRecord nrecs = record(QOR_TYPE_INT64, "nrecs", 0);
    // A non-null pointer with count 0 is sent as a present but empty blob.
    QORValueRecord datablob = record(QOR_TYPE_BLOB, "datablob", pointer(""), 0);
    QORValueRecord* results[2] = {&nrecs, &datablob};
    // This zeroed buffer stands for the disposition record, so severity and reason read 0.
    uint8_t disposition[40] = {};
    QORDecodedResponse response{};
    EndOfData() {
        response.disposition = reinterpret_cast<QORDispositionRecord*>(disposition);
        response.resultCount = 2;
        response.results = results;
    }
};

}  // namespace

TEST(TransportCodec, EncodeGivesAResponseInAFreeableBlock) {
    EndOfData end;
    TransportHarness harness;
    void* data = nullptr;
    uint64_t length = 0;
    // The block is unpacked with protobuf-c to show that encode's output is an ordinary packed
    // Qor__Response.
    ASSERT_EQ(harness.transport->encode(harness.transport, harness.pool, &end.response, &data, &length), ZR_OK);
    Unpacked<Qor__Response> response(qor__response__unpack(nullptr, length, static_cast<uint8_t*>(data)));
    ASSERT_NE(response, nullptr);
    ASSERT_NE(response->disposition, nullptr);
    EXPECT_EQ(response->disposition->severity, 0);
    ASSERT_EQ(response->n_results, 2u);
    EXPECT_STREQ(response->results[0]->key, "nrecs");
    EXPECT_TRUE(response->results[0]->has_int64_value);
    EXPECT_TRUE(response->results[1]->has_blob_value);
    EXPECT_EQ(response->results[1]->blob_value.len, 0u);
    harness.kernel->freeMemory(data);
}

TEST(TransportCodec, SendDataSendsADataAnswerAndReportsALostConnection) {
    EndOfData end;
    CodecPeer peer;
    ZRPobConnection* transport = peer.harness.transport;
    // A data answer goes out as frame type 3, with the given 4 as its tag.
    ASSERT_EQ(transport->sendData(transport, &end.response, 4, 0), ZR_OK);
    const RawFrame& frame = peer.sent();
    EXPECT_EQ(frame.type, 3u);
    EXPECT_EQ(frame.tag, 4u);
    Unpacked<Qor__Response> response(qor__response__unpack(nullptr, frame.payload.size(), frame.payload.data()));
    ASSERT_NE(response, nullptr);
    EXPECT_NE(response->disposition, nullptr);
    // After sent() has disconnected the transport, the same call reports ZRPOB_SEND_ABORTED
    // instead of ZR_OK.
    EXPECT_EQ(transport->sendData(transport, &end.response, 4, 0), ZRPOB_SEND_ABORTED);
}

namespace {

// Without a disposition the response is an intermediate one. With a disposition,
// receiveWithCallback treats it as the action's last response, as the tests below expect.
std::vector<uint8_t> responseFrame(const char* log, bool final) {
    Qor__LogMessage message;
    qor__log_message__init(&message);
    message.text = const_cast<char*>(log);
    Qor__LogMessage* messages[] = {&message};
    Qor__Disposition disposition;
    qor__disposition__init(&disposition);
    Qor__Response response;
    qor__response__init(&response);
    response.n_log_messages = 1;
    response.log_messages = messages;
    if (final) response.disposition = &disposition;
    return frameBytes(3, 2, 0, packed(&response.base));
}

// The request has only an action name, and it is framed as type 2 with tag 4, the tag the receive
// calls below are given.
std::vector<uint8_t> dataRequestFrame() {
    Qor__Request request;
    qor__request__init(&request);
    request.action_name = const_cast<char*>("zrhulmec.upload");
    return frameBytes(2, 4, 0, packed(&request.base));
}

struct Seen {
    int messages = 0;
    std::string lastData;
};

// Counts each message the callback is handed and keeps a copy of the latest one's raw bytes for
// searching.
ZRStatus countMessage(ZRPobConnection*, ZRPool*, ZRPobMessage* message, void* context) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->messages;
    seen->lastData.assign(static_cast<const char*>(message->data), message->length);
    return ZR_OK;
}

}  // namespace

TEST(TransportCodec, ReceiveWithCallbackPassesWhatComesBeforeTheRequest) {
    std::vector<uint8_t> stream = responseFrame("piece taken", false);
    std::vector<uint8_t> request = dataRequestFrame();
    stream.insert(stream.end(), request.begin(), request.end());
    CodecPeer peer(stream);
    Seen seen;
    QORDecodedRequest* decoded = nullptr;
    ZRPobConnection* transport = peer.harness.transport;
    // The intermediate response reaches the callback once, and the request that follows ends the
    // call with decoded set.
    ASSERT_EQ(transport->receiveWithCallback(transport, peer.harness.pool, &decoded, 4, 0, countMessage, &seen), ZR_OK);
    EXPECT_EQ(seen.messages, 1);
    EXPECT_NE(seen.lastData.find("piece taken"), std::string::npos);
    ASSERT_NE(decoded, nullptr);
    EXPECT_STREQ(decoded->actionName, "zrhulmec.upload");
}

TEST(TransportCodec, ReceiveWithCallbackEndsWithTheActionsLastResponse) {
    CodecPeer peer(responseFrame("all done", true));
    Seen seen;
    QORDecodedRequest* decoded = nullptr;
    ZRPobConnection* transport = peer.harness.transport;
    // A final response still reaches the callback, but the call ends with ZRPOB_ACTION_ENDED and
    // decoded stays null, while the connection stays open.
    EXPECT_EQ(transport->receiveWithCallback(transport, peer.harness.pool, &decoded, 4, 0, countMessage, &seen),
              zrdev::ZRPOB_ACTION_ENDED);
    EXPECT_EQ(seen.messages, 1);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_NE(transport->isConnected(transport), 0);
}

TEST(TransportCodec, ReadReplyPassesOverRequestsAndGivesTheNextResponse) {
    std::vector<uint8_t> stream = dataRequestFrame();
    std::vector<uint8_t> reply = responseFrame("the reply", true);
    stream.insert(stream.end(), reply.begin(), reply.end());
    CodecPeer peer(stream);
    QORDecodedResponse* decoded = nullptr;
    ZRPobConnection* transport = peer.harness.transport;
    // The request frame in front is skipped, and the response after it is decoded and returned.
    ASSERT_EQ(transport->readReply(transport, peer.harness.pool, &decoded, 2, 0), ZR_OK);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->logMessageCount, 1);
    EXPECT_STREQ(decoded->logMessages[0]->text, "the reply");
    EXPECT_NE(decoded->disposition, nullptr);
}
