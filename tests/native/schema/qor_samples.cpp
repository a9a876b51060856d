/*
 * Builds five fixed sample messages of the qor schema and packs them to wire bytes, and lists them
 * under short names for lookup. Each pack function fills stack-allocated protobuf-c structs, links
 * them by pointer and packs the top one before returning, so no pointer outlives its target. The
 * helpers wrap literals as the mutable strings and length-counted bytes that protobuf-c's structs
 * hold, and turn a 64-bit pattern into a double. qorSamples keeps the table in a function-local
 * static that findQorSample searches by name.
 */
#include "qor_samples.h"

#include <cstring>
#include <limits>

#include "qor.pb-c.h"

using namespace std::literals;

namespace {

// protobuf-c's records hold mutable pointers; packing only reads them.
char* text(const char* s) { return const_cast<char*>(s); }

// The length comes from the string_view, not from a terminating NUL, so "\0\x01\0\xff"sv keeps all
// 4 bytes; callers pass sv literals for that reason. bytes(""sv) gives length 0.
ProtobufCBinaryData bytes(std::string_view s) {
    return {s.size(), reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()))};
}

// memcpy copies the 8 bytes unchanged, so a NaN keeps its exact payload and sign bit, which
// arithmetic or a cast could not promise.
double doubleFromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Every generated message struct starts with its ProtobufCMessage `base`, so one template packs
// any of them through the generic call.
template <class Message>
std::vector<uint8_t> pack(const Message& message) {
    return packQorMessage(message.base);
}

// Returned by value; the copy still points at the caller's literal key. has_type is set so the
// type is written even where it equals the default.
Qor__Value typedValue(Qor__Value__Type type, const char* key) {
    Qor__Value v;
    qor__value__init(&v);
    v.has_type = 1;
    v.type = type;
    v.key = text(key);
    return v;
}

// limit stores -7 in int64_value although its type says INT32, and smallest holds INT64_MIN under
// an empty key, so the receiver must carry both the sign and the full 64-bit range.
std::vector<uint8_t> packRequest() {
    Qor__Value limit = typedValue(QOR__VALUE__TYPE__INT32, "limit");
    limit.has_int64_value = 1;
    limit.int64_value = -7;

    Qor__Value mode = typedValue(QOR__VALUE__TYPE__STRING, "mode");
    mode.string_value = text("fast \xc3\xbc");
    Qor__Value raw = typedValue(QOR__VALUE__TYPE__BLOB, "raw");
    raw.has_blob_value = 1;
    raw.blob_value = bytes("\0\x01\0\xff"sv);
    // n_value_list_values must match this array's length (2); the packer reads exactly that many
    // pointers.
    Qor__Value* listed[] = {&mode, &raw};
    Qor__Value options = typedValue(QOR__VALUE__TYPE__VALUE_LIST, "options");
    options.n_value_list_values = 2;
    options.value_list_values = listed;
    options.has_value_list_type = 1;
    options.value_list_type = QOR__VALUE__TYPE__STRING;

    Qor__Value smallest = typedValue(QOR__VALUE__TYPE__INT64, "");
    smallest.has_int64_value = 1;
    smallest.int64_value = kInt64Min;

    // All the Values live in this frame; request only points at them, so pack must run before
    // return.
    Qor__Value* parameters[] = {&limit, &options, &smallest};
    Qor__Request request;
    qor__request__init(&request);
    request.action_name = text("tables.fetch_rows");
    request.n_parameters = 3;
    request.parameters = parameters;
    request.has_log_level = 1;
    request.log_level = QOR__LOG_LEVEL__LOG_WARN;
    request.session_id = text("s-01");
    request.has_sequence_number = 1;
    request.sequence_number = 42;
    request.has_timestamp = 1;
    request.timestamp = -1;
    return pack(request);
}

// Exercises every message of the debug, disposition, table, items, log and performance groups at
// once, nested as deep as the schema allows.
std::vector<uint8_t> packResponse() {
    Qor__DebugInfo__TracebackElement__SourceLocation location;
    qor__debug_info__traceback_element__source_location__init(&location);
    location.has_line_number = 1;
    location.line_number = 12;
    location.source_file = text("job.src");
    location.source_code = text("x = 1;");
    location.has_starting_column = 1;
    location.starting_column = 0;
    location.has_ending_column = 1;
    location.ending_column = 6;
    // origin sets only line_number, and to -1, so a sub-message with one negative field and all
    // others absent crosses the wire.
    Qor__DebugInfo__TracebackElement__SourceLocation origin;
    qor__debug_info__traceback_element__source_location__init(&origin);
    origin.has_line_number = 1;
    origin.line_number = -1;

    Qor__DebugInfo__TracebackElement inner;
    qor__debug_info__traceback_element__init(&inner);
    inner.function_name = text("run");
    inner.has_offset = 1;
    // The largest uint64 value, 18446744073709551615, needs every bit of the field.
    inner.offset = std::numeric_limits<uint64_t>::max();
    inner.extension_name = text("zrwyl");
    inner.location = &location;
    inner.original_location = &origin;
    // outer sets only function_name, so the second frame has neither offset nor locations.
    Qor__DebugInfo__TracebackElement outer;
    qor__debug_info__traceback_element__init(&outer);
    outer.function_name = text("main");

    char* causes[] = {text("disk full"), text("quota reached")};
    Qor__DebugInfo__TracebackElement* frames[] = {&inner, &outer};
    Qor__DebugInfo debug;
    qor__debug_info__init(&debug);
    debug.n_causes = 2;
    debug.causes = causes;
    debug.n_stack_trace = 2;
    debug.stack_trace = frames;

    Qor__Disposition disposition;
    qor__disposition__init(&disposition);
    disposition.has_severity = 1;
    disposition.severity = QOR__DISPOSITION__SEVERITY__ERROR;
    disposition.has_reason = 1;
    disposition.reason = QOR__DISPOSITION__REASON__SESSION_RETRY;
    disposition.formatted_status = text("ERROR: try again");
    disposition.debug_info_obsolete = &debug;
    disposition.debug_info = text("at line 12");
    disposition.has_status_code = 1;
    // The unsigned constant exceeds INT32_MAX, so the cast yields a negative int32 with the same
    // 32 bits; the receiver must produce that negative number.
    disposition.status_code = static_cast<int32_t>(0x803fc002u);

    Qor__Column id;
    qor__column__init(&id);
    id.name = text("id");
    id.has_type = 1;
    id.type = QOR__COLUMN__TYPE__INT32;
    Qor__Column* columns[] = {&id};
    ProtobufCBinaryData rows[] = {bytes("\x01\0\0\0"sv)};
    Qor__Table table;
    qor__table__init(&table);
    table.name = text("sales");
    table.n_columns = 1;
    table.columns = columns;
    table.n_rows = 1;
    table.rows = rows;
    Qor__Value tableValue = typedValue(QOR__VALUE__TYPE__TABLE, "t");
    tableValue.table_value = &table;

    Qor__Items items;
    qor__items__init(&items);
    items.has_zroskal_blob = 1;
    items.zroskal_blob = bytes("\0items\0"sv);
    Qor__Value itemsValue = typedValue(QOR__VALUE__TYPE__ITEMS, "i");
    itemsValue.items_value = &items;
    itemsValue.has_items_external_value_deprecated = 1;
    itemsValue.items_external_value_deprecated = 1007;

    // INT32_MIN held in a 64-bit field: -2147483648 must come back unchanged, not truncated or
    // sign-flipped.
    Qor__Value date = typedValue(QOR__VALUE__TYPE__DATE, "d");
    date.has_int64_value = 1;
    date.int64_value = std::numeric_limits<int32_t>::min();
    Qor__Value negativeZero = typedValue(QOR__VALUE__TYPE__DOUBLE, "x");
    negativeZero.has_double_value = 1;
    // -0.0 differs from 0.0 only in its sign bit; the bit-pattern dump shows it as
    // 0x8000000000000000.
    negativeZero.double_value = -0.0;
    negativeZero.has_table_external_value_deprecated = 1;
    negativeZero.table_external_value_deprecated = -1006;
    Qor__Value flag = typedValue(QOR__VALUE__TYPE__BOOLEAN, "b");
    flag.has_int64_value = 1;
    flag.int64_value = 1;
    Qor__Value* results[] = {&tableValue, &itemsValue, &date, &negativeZero, &flag};

    Qor__LogMessage info, fatal, bare;
    qor__log_message__init(&info);
    info.has_level = 1;
    info.level = QOR__LOG_LEVEL__LOG_INFO;
    info.text = text("hello");
    // fatal has a level and an empty text; bare below has text but no level, so it tests an absent
    // enum beside a present one.
    qor__log_message__init(&fatal);
    fatal.has_level = 1;
    fatal.level = QOR__LOG_LEVEL__LOG_FATAL;
    fatal.text = text("");
    qor__log_message__init(&bare);
    bare.text = text("no level");
    Qor__LogMessage* logMessages[] = {&info, &fatal, &bare};

    Qor__Metric read, wait, note, io, count;
    qor__metric__init(&read);
    read.has_type = 1;
    read.type = QOR__METRIC__UNIT__BYTES;
    read.key = text("read");
    read.has_int64_metric = 1;
    read.int64_metric = -1;
    qor__metric__init(&wait);
    wait.has_type = 1;
    wait.type = QOR__METRIC__UNIT__TIME;
    wait.key = text("wait");
    wait.has_double_metric = 1;
    wait.double_metric = 0.125;
    qor__metric__init(&note);
    note.has_type = 1;
    note.type = QOR__METRIC__UNIT__TEXT;
    note.key = text("note");
    note.string_metric = text("ok");
    // io is a LIST metric whose list_of_metrics holds read, wait and note, so Metric nests inside
    // itself one level down.
    Qor__Metric* ioParts[] = {&read, &wait, &note};
    qor__metric__init(&io);
    io.has_type = 1;
    io.type = QOR__METRIC__UNIT__LIST;
    io.key = text("io");
    io.n_list_of_metrics = 3;
    io.list_of_metrics = ioParts;
    qor__metric__init(&count);
    count.has_type = 1;
    count.type = QOR__METRIC__UNIT__ORDINAL;
    count.key = text("n");
    count.has_int64_metric = 1;
    count.int64_metric = 3;
    Qor__Metric* metrics[] = {&io, &count};

    Qor__Performance performance;
    qor__performance__init(&performance);
    performance.has_elapsed_time = 1;
    performance.elapsed_time = 1.5;
    performance.has_cpu_time = 1;
    performance.cpu_time = 0.25;
    performance.has_system_time = 1;
    // 1e-300 is near the bottom of the normal double range, so any lossy conversion would show.
    performance.system_time = 1e-300;
    performance.has_current_memory = 1;
    performance.current_memory = 4;
    performance.has_max_memory = 1;
    performance.max_memory = 5;
    performance.has_total_nodes = 1;
    performance.total_nodes = 6;
    performance.has_total_cores = 1;
    performance.total_cores = 7;
    performance.has_cpu_user_time = 1;
    performance.cpu_user_time = 8.5;
    performance.has_cpu_system_time = 1;
    performance.cpu_system_time = 9.5;
    performance.has_system_total_memory = 1;
    // 2^40 = 1099511627776, beyond 32 bits.
    performance.system_total_memory = int64_t{1} << 40;
    performance.has_system_nodes = 1;
    performance.system_nodes = 11;
    performance.has_system_cores = 1;
    performance.system_cores = 12;
    performance.has_memory = 1;
    performance.memory = 13;
    performance.has_memory_os = 1;
    performance.memory_os = 14;
    performance.has_memory_system = 1;
    performance.memory_system = 15;
    performance.has_memory_quota = 1;
    // memory_quota is -1 while rows_written below is INT64_MAX, so both ends of the signed range
    // appear in one message.
    performance.memory_quota = -1;
    performance.has_data_movement_time = 1;
    performance.data_movement_time = 17;
    performance.has_data_movement_bytes = 1;
    performance.data_movement_bytes = 18;
    performance.has_rows_read = 1;
    performance.rows_read = 19;
    performance.has_rows_written = 1;
    performance.rows_written = kInt64Max;
    performance.n_extended_metrics = 2;
    performance.extended_metrics = metrics;

    Qor__Response response;
    qor__response__init(&response);
    response.disposition = &disposition;
    response.n_results = 5;
    response.results = results;
    response.n_log_messages = 3;
    response.log_messages = logMessages;
    response.performance = &performance;
    response.description = text("done");
    response.session_id = text("s-01");
    response.has_sequence_number = 1;
    response.sequence_number = 43;
    response.has_requestnumber_obsolete = 1;
    response.requestnumber_obsolete = 7;
    response.has_updateflags = 1;
    // 0xff = 255, a value wider than one 7-bit varint group.
    response.updateflags = 0xff;
    return pack(response);
}

// The column layout adds up: id occupies bytes 0-3, amount 8-15 and big 16-23, so the row_size of
// 24 is big's offset 16 plus its width 8.
std::vector<uint8_t> packTable() {
    Qor__Column id, amount, big, code, note;
    qor__column__init(&id);
    id.name = text("id");
    id.label = text("Id");
    id.has_user_flags = 1;
    id.user_flags = 1;
    id.has_user_value = 1;
    id.user_value = -1;
    id.has_type = 1;
    id.type = QOR__COLUMN__TYPE__INT32;
    id.has_width = 1;
    id.width = 4;
    id.has_vector_length = 1;
    id.vector_length = 1;
    id.has_max_written = 1;
    id.max_written = 4;
    id.has_offset = 1;
    id.offset = 0;
    id.format = text("F8.");
    qor__column__init(&amount);
    amount.name = text("amount");
    amount.has_type = 1;
    amount.type = QOR__COLUMN__TYPE__DOUBLE;
    amount.has_width = 1;
    amount.width = 8;
    amount.has_offset = 1;
    amount.offset = 8;
    qor__column__init(&big);
    big.name = text("big");
    big.has_type = 1;
    big.type = QOR__COLUMN__TYPE__INT64;
    big.has_width = 1;
    big.width = 8;
    big.has_offset = 1;
    big.offset = 16;
    qor__column__init(&code);
    code.name = text("code");
    code.has_type = 1;
    code.type = QOR__COLUMN__TYPE__CHAR;
    code.has_width = 1;
    code.width = 3;
    // code has a width of 3 and a vector_length of 2 but no offset, unlike the three fixed-layout
    // columns above.
    code.has_vector_length = 1;
    code.vector_length = 2;
    qor__column__init(&note);
    note.name = text("note");
    note.has_type = 1;
    note.type = QOR__COLUMN__TYPE__VARCHAR;
    note.format = text("$");
    Qor__Column* columns[] = {&id, &amount, &big, &code, &note};

    Qor__Cell smallest, largest, missing, word, empty;
    qor__cell__init(&smallest);
    smallest.has_int64_value = 1;
    smallest.int64_value = kInt64Min;
    qor__cell__init(&largest);
    largest.has_int64_value = 1;
    largest.int64_value = kInt64Max;
    // The one NaN the client stores for a missing double.
    qor__cell__init(&missing);
    missing.has_double_value = 1;
    missing.double_value = doubleFromBits(0xFFFFD10000000000u);
    // empty sets nothing, so it packs to a zero-length Cell that must still count as the fifth
    // element of data.
    qor__cell__init(&word);
    word.string_value = text("x");
    qor__cell__init(&empty);
    Qor__Cell* cells[] = {&smallest, &largest, &missing, &word, &empty};

    // The rows are 7 bytes, none, and 4 NULs; an empty element of a repeated bytes field must
    // still be sent and counted.
    ProtobufCBinaryData rows[] = {bytes("\x01\0\0\0abc"sv), bytes(""sv), bytes("\0\0\0\0"sv)};

    Qor__Table table;
    qor__table__init(&table);
    table.name = text("sales");
    table.title = text("Sales by region");
    table.label = text("");
    table.has_row_size = 1;
    table.row_size = 24;
    table.n_columns = 5;
    table.columns = columns;
    table.has_user_flags = 1;
    table.user_flags = 0;
    table.has_user_value = 1;
    table.user_value = 9;
    table.n_rows = 3;
    table.rows = rows;
    // n_data must equal the 5 pointers in cells.
    table.n_data = 5;
    table.data = cells;
    table.has_zrwyl_blob = 1;
    table.zrwyl_blob = bytes("\0wyl"sv);
    // has_zrquefa_blob with a length of 0 keeps an empty but present bytes field, unlike an absent
    // one.
    table.has_zrquefa_blob = 1;
    table.zrquefa_blob = bytes(""sv);
    return pack(table);
}

std::vector<uint8_t> packIdent() {
    Qor__Disposition disposition;
    qor__disposition__init(&disposition);
    disposition.has_severity = 1;
    disposition.severity = QOR__DISPOSITION__SEVERITY__NORMAL;
    disposition.has_reason = 1;
    disposition.reason = QOR__DISPOSITION__REASON__OK;

    Qor__IdentExchange ident;
    qor__ident_exchange__init(&ident);
    ident.disposition = &disposition;
    ident.has_type = 1;
    ident.type = QOR__IDENT_PROV_TYPE__IdentTokenOAuth;
    ident.userid = text("alice");
    ident.password = text("pw");
    ident.uuid = text("123e4567-e89b-12d3-a456-426614174000");
    ident.has_connectionid = 1;
    // 2^33 = 8589934592 needs more than 32 bits.
    ident.connectionid = int64_t{1} << 33;
    ident.username = text("Alice");
    ident.domain = text("CORP");
    ident.has_token = 1;
    ident.token = bytes("\0tok\0"sv);
    ident.has_isanonymous = 1;
    ident.isanonymous = 1;
    ident.locale = text("en_US");
    ident.has_gmtoffset = 1;
    // A negative value, -18000, in a field set beside unsigned-looking counts; client_release_id
    // below is -1 likewise.
    ident.gmtoffset = -18000;
    ident.backupcontroller = text("ctl2.example");
    ident.has_number_of_nodes = 1;
    ident.number_of_nodes = 3;
    ident.has_product_id = 1;
    ident.product_id = 15;
    ident.has_client_protocol_version = 1;
    ident.client_protocol_version = 2;
    ident.has_client_release_id = 1;
    ident.client_release_id = -1;
    ident.client_user_agent = text("mivo/1.0");
    ident.client_versionlong = text("V.04.00");
    ident.controllerhost = text("ctl1.example");
    return pack(ident);
}

// Present fields whose values are all zero or empty: proto2 keeps them.
std::vector<uint8_t> packZeros() {
    // Every field set here holds zero, 0.0, "" or NIL, and each has_ flag is set, so the packer
    // writes them all and a receiver must report them as present.
    Qor__Value v = typedValue(QOR__VALUE__TYPE__NIL, "");
    v.has_int64_value = 1;
    v.int64_value = 0;
    v.has_double_value = 1;
    v.double_value = 0.0;
    v.string_value = text("");
    v.has_blob_value = 1;
    v.blob_value = bytes(""sv);
    v.has_value_list_type = 1;
    v.value_list_type = QOR__VALUE__TYPE__NIL;
    return pack(v);
}

}  // namespace

// protobuf_c_message_pack writes into the buffer without a size argument, so the vector is sized
// from get_packed_size first; resize then trims to the count actually written.
std::vector<uint8_t> packQorMessage(const ProtobufCMessage& message) {
    std::vector<uint8_t> out(protobuf_c_message_get_packed_size(&message));
    const size_t written = protobuf_c_message_pack(&message, out.data());
    out.resize(written);
    return out;
}

// A function-local static, built once on first call; entries hold the packing functions, so each
// call of pack builds fresh bytes. Names are unique, and the order here is the order listSamples
// prints.
const std::vector<QorSample>& qorSamples() {
    static const std::vector<QorSample> samples = {
        {"request", &qor__request__descriptor, packRequest},
        {"response", &qor__response__descriptor, packResponse},
        {"table", &qor__table__descriptor, packTable},
        {"ident", &qor__ident_exchange__descriptor, packIdent},
        {"zeros", &qor__value__descriptor, packZeros},
    };
    return samples;
}

// Linear scan returning the first name match; the pointer stays valid for the whole program
// because the vector is static.
const QorSample* findQorSample(std::string_view name) {
    for (const auto& sample : qorSamples()) {
        if (name == sample.name) return &sample;
    }
    return nullptr;
}
