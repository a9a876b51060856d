/*
 * Converts between the client's records and protobuf-c qor messages. Packing first tries the
 * direct record writer and only on WritePack::general builds a qor message on the stack; that
 * message borrows the records' strings and sub-messages until PackedMessage::pack returns.
 * Unpacking first tries the direct wire read, and only on WireRead::general does it unpack through
 * protobuf-c into pool-backed UnpackMemory. RecordWriter then copies the fields into records in
 * the same pool. The stack objects are declared at function scope so they outlive the call to
 * pack.
 */
#include "devkernel/transport/codec.h"

#include <cmath>
#include <memory>

#include "devkernel/transport/status.h"
#include "devkernel/transport/unpack_memory.h"
#include "devkernel/transport/value_messages.h"
#include "devkernel/transport/value_records.h"
#include "devkernel/transport/wire_depth.h"
#include "devkernel/transport/wire_enum.h"
#include "devkernel/transport/wire_records.h"
#include "devkernel/transport/wire_request.h"
#include "qor.pb-c.h"

namespace zrdev {
namespace {

// The caller must pass the descriptor of Message, because the cast takes the unpacked result to be
// one.
template <typename Message>
Message* unpackAs(UnpackMemory& memory, const ProtobufCMessageDescriptor* descriptor, const uint8_t* data,
                  size_t length) {
    return reinterpret_cast<Message*>(unpackInto(memory, descriptor, data, length));
}


// The record keeps the data-movement time as a double, the schema as an
// integer count.
int64_t wholeNumber(double value) {
    // 9.2e18 is just under 2^63, about 9.22e18, so llround stays within int64_t. NaN, infinities
    // and larger magnitudes become 0; for example, 1.6 becomes 2.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
    return std::llround(value);
}

void fillPerformance(const QORPerformanceRecord& record, Qor__Performance& message) {
    // Every field is marked present, zeros included, so a reader sees a sent zero rather than an
    // absent field.
    auto set = [](protobuf_c_boolean& has, auto& field, auto value) {
        has = 1;
        field = value;
    };
    set(message.has_elapsed_time, message.elapsed_time, record.elapsedTime);
    set(message.has_cpu_user_time, message.cpu_user_time, record.cpuUserTime);
    set(message.has_cpu_system_time, message.cpu_system_time, record.cpuSystemTime);
    set(message.has_data_movement_time, message.data_movement_time, wholeNumber(record.dataMovementTime));
    set(message.has_system_total_memory, message.system_total_memory, record.systemTotalMemory);
    set(message.has_system_nodes, message.system_nodes, record.systemNodes);
    set(message.has_system_cores, message.system_cores, record.systemCores);
    set(message.has_memory, message.memory, record.memory);
    set(message.has_memory_os, message.memory_os, record.memoryOS);
    set(message.has_memory_system, message.memory_system, record.memorySystem);
    set(message.has_memory_quota, message.memory_quota, record.memoryQuota);
    set(message.has_data_movement_bytes, message.data_movement_bytes, record.dataMovementBytes);
    set(message.has_rows_read, message.rows_read, record.rowsRead);
    set(message.has_rows_written, message.rows_written, record.rowsWritten);
}

void readPerformance(const Qor__Performance& message, QORPerformanceRecord& record) {
    record.elapsedTime = message.elapsed_time;
    record.cpuUserTime = message.cpu_user_time;
    record.cpuSystemTime = message.cpu_system_time;
    // The whole number comes back as a double, so a fractional time does not survive the round
    // trip: 2.6 is sent as 3 and read back as 3.0.
    record.dataMovementTime = static_cast<double>(message.data_movement_time);
    record.systemTotalMemory = message.system_total_memory;
    record.systemNodes = message.system_nodes;
    record.systemCores = message.system_cores;
    record.memory = message.memory;
    record.memoryOS = message.memory_os;
    record.memorySystem = message.memory_system;
    record.memoryQuota = message.memory_quota;
    record.dataMovementBytes = message.data_movement_bytes;
    record.rowsRead = message.rows_read;
    record.rowsWritten = message.rows_written;
}

}  // namespace

ZRStatus packRequest(const QORRequestBlock& request, PackedMessage* packed) {
    // Only WritePack::general falls through to building the protobuf-c message.
    switch (packRequestRecords(request, packed)) {
    case WritePack::done: return ZR_OK;
    case WritePack::noMemory: return ZR_NO_MEMORY;
    case WritePack::general: break;
    }
    Qor__Request message;
    qor__request__init(&message);
    // The name is borrowed, not copied, so it must stay alive until pack finishes; the cast exists
    // only because protobuf-c's field is char*.
    message.action_name = const_cast<char*>(request.actionName);
    // The parameter messages are built in storage held by packed, so they outlive this stack frame
    // until packing.
    ValueMessages& values = packed->values();
    if (ZRStatus status = values.build(request.items, request.itemCount, &message.n_parameters, &message.parameters);
        status != ZR_OK) {
        return status;
    }
    return packed->pack(&message.base) ? ZR_OK : ZR_NO_MEMORY;
}

ZRStatus packResponse(const QORDecodedResponse& response, PackedMessage* packed) {
    Qor__Response message;
    qor__response__init(&message);
    // This is declared outside the if because message.disposition points at it until pack runs at
    // the end.
    Qor__Disposition disposition;
    if (response.disposition != nullptr) {
        const QORDispositionRecord& record = *response.disposition;
        qor__disposition__init(&disposition);
        disposition.has_severity = 1;
        setWireEnumCode(disposition.severity, record.severity);
        disposition.has_reason = 1;
        setWireEnumCode(disposition.reason, record.reason);
        disposition.formatted_status = const_cast<char*>(record.formattedStatus);
        disposition.debug_info = const_cast<char*>(record.debugInfo);
        // A zero status code is left off the wire.
        disposition.has_status_code = record.statusCode != 0;
        disposition.status_code = record.statusCode;
        message.disposition = &disposition;
    }
    ValueMessages& values = packed->values();
    if (ZRStatus status = values.build(response.results, response.resultCount, &message.n_results, &message.results);
        status != ZR_OK) {
        return status;
    }
    int64_t logCount = response.logMessageCount;
    // The count is checked before sizing the vector: a negative count, or a positive one with no
    // array, is rejected, while a count of 0 with a null array is accepted.
    if (logCount < 0 || (logCount > 0 && response.logMessages == nullptr)) return ZR_BAD_INPUT;
    // logs is sized once and never grows, so the addresses pushed into logPointers stay valid.
    std::vector<Qor__LogMessage> logs(static_cast<size_t>(logCount));
    std::vector<Qor__LogMessage*> logPointers;
    for (int64_t i = 0; i < logCount; ++i) {
        const QORLogMessageRecord* record = response.logMessages[i];
        // A null entry fails the whole pack; anything values built stays in packed.
        if (record == nullptr) return ZR_BAD_INPUT;
        Qor__LogMessage& log = logs[static_cast<size_t>(i)];
        qor__log_message__init(&log);
        log.has_level = 1;
        setWireEnumCode(log.level, record->level);
        log.text = const_cast<char*>(record->text);
        logPointers.push_back(&log);
    }
    message.n_log_messages = logPointers.size();
    message.log_messages = logPointers.data();
    // Like disposition, this is kept at function scope because message.performance points at it
    // when pack runs.
    Qor__Performance performance;
    if (response.performance != nullptr) {
        qor__performance__init(&performance);
        fillPerformance(*response.performance, performance);
        message.performance = &performance;
    }
    // Zero flags are left absent, and the unpack path reads absent as whatever protobuf-c leaves
    // in the field.
    if (response.updateFlags != 0) {
        message.has_updateflags = 1;
        message.updateflags = response.updateFlags;
    }
    return packed->pack(&message.base) ? ZR_OK : ZR_NO_MEMORY;
}

namespace {

// The outcome of the direct read, for the messages it read.
ZRStatus statusOf(WireRead read) { return read == WireRead::done ? ZR_OK : ZR_NO_MEMORY; }

}  // namespace

// The output is cleared first, so any failure leaves it null. The direct read's done maps to
// ZR_OK, any other non-general result maps to ZR_NO_MEMORY, and general goes to the protobuf-c
// path.
ZRStatus unpackResponse(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedResponse** response) {
    *response = nullptr;
    if (pool == nullptr) return ZR_BAD_INPUT;
    if (WireRead read = readResponseRecords(pool, data, length, response); read != WireRead::general) {
        return statusOf(read);
    }
    return unpackResponseThroughMessages(pool, data, length, response);
}

ZRStatus unpackResponseThroughMessages(ZRPool* pool, const uint8_t* data, size_t length,
                                       QORDecodedResponse** response) {
    *response = nullptr;
    if (pool == nullptr) return ZR_BAD_INPUT;
    // The unpacked message and everything it points to come from the pool, and RecordWriter copies
    // out of them.
    UnpackMemory memory(pool);
    auto* message = unpackAs<Qor__Response>(memory, &qor__response__descriptor, data, length);
    if (message == nullptr) return ZRPOB_UNDECODABLE;
    RecordWriter writer(pool, &memory);
    auto* record = static_cast<QORDecodedResponse*>(writer.block(sizeof(QORDecodedResponse)));
    if (record == nullptr) return ZR_NO_MEMORY;
    if (const Qor__Disposition* disposition = message->disposition) {
        auto* out = static_cast<QORDispositionRecord*>(writer.block(sizeof(QORDispositionRecord)));
        // An allocation failure here is not returned at once; the writer.failed() check at the end
        // decides whether the record is handed out.
        if (out != nullptr) {
            out->severity = wireEnumCode(disposition->severity);
            out->reason = wireEnumCode(disposition->reason);
            out->formattedStatus = writer.text(disposition->formatted_status);
            out->debugInfo = writer.text(disposition->debug_info);
            out->statusCode = disposition->status_code;
        }
        record->disposition = out;
    }
    record->resultCount = static_cast<int64_t>(message->n_results);
    record->results = writer.values(message->n_results, message->results);
    size_t logCount = message->n_log_messages;
    // Both the pointer array and the record array come from the writer, and the loop aims each
    // pointer at its own record.
    auto** logs = static_cast<QORLogMessageRecord**>(writer.block(logCount * sizeof(QORLogMessageRecord*)));
    auto* logRecords = static_cast<QORLogMessageRecord*>(writer.block(logCount * sizeof(QORLogMessageRecord)));
    // The loop stops as soon as the writer reports a failure.
    for (size_t i = 0; i < logCount && !writer.failed(); ++i) {
        logs[i] = &logRecords[i];
        logRecords[i].level = wireEnumCode(message->log_messages[i]->level);
        logRecords[i].text = writer.textOrEmpty(message->log_messages[i]->text);
    }
    record->logMessageCount = static_cast<int64_t>(logCount);
    record->logMessages = logs;
    if (message->performance != nullptr) {
        auto* performance = static_cast<QORPerformanceRecord*>(writer.block(sizeof(QORPerformanceRecord)));
        if (performance != nullptr) readPerformance(*message->performance, *performance);
        record->performance = performance;
    }
    // The flags are copied without looking at has_updateflags, matching the pack side, which
    // leaves a zero out.
    record->updateFlags = message->updateflags;
    // On failure, *response stays null even though the partly filled record remains in the pool.
    if (writer.failed()) return ZR_NO_MEMORY;
    *response = record;
    return ZR_OK;
}

ZRStatus unpackRequest(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedRequest** request) {
    *request = nullptr;
    if (pool == nullptr) return ZR_BAD_INPUT;
    if (WireRead read = readRequestRecords(pool, data, length, request); read != WireRead::general) {
        return statusOf(read);
    }
    return unpackRequestThroughMessages(pool, data, length, request);
}

ZRStatus unpackRequestThroughMessages(ZRPool* pool, const uint8_t* data, size_t length,
                                      QORDecodedRequest** request) {
    *request = nullptr;
    if (pool == nullptr) return ZR_BAD_INPUT;
    UnpackMemory memory(pool);
    auto* message = unpackAs<Qor__Request>(memory, &qor__request__descriptor, data, length);
    if (message == nullptr) return ZRPOB_UNDECODABLE;
    RecordWriter writer(pool, &memory);
    auto* record = static_cast<QORDecodedRequest*>(writer.block(sizeof(QORDecodedRequest)));
    if (record == nullptr) return ZR_NO_MEMORY;
    // The request path has no disposition, logs or performance, only the action name and its
    // parameters.
    record->actionName = writer.text(message->action_name);
    record->parameterCount = static_cast<int64_t>(message->n_parameters);
    record->parameters = writer.values(message->n_parameters, message->parameters);
    if (writer.failed()) return ZR_NO_MEMORY;
    *request = record;
    return ZR_OK;
}

// The quick wire scan answers when it can. Only when it does not return done is the whole message
// unpacked, with an UnpackMemory given no pool. Bytes that do not decode count as not final.
bool isFinalResponse(const uint8_t* data, size_t length) {
    bool final = false;
    if (responseHasDisposition(data, length, &final) == WireRead::done) return final;
    UnpackMemory memory(nullptr);
    auto* message = unpackAs<Qor__Response>(memory, &qor__response__descriptor, data, length);
    return message != nullptr && message->disposition != nullptr;
}

}  // namespace zrdev
