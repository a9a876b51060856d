// QORResponse: decoding a received message into a response, and what the
// response tells: its log messages and update flags, its disposition, its
// performance figures and its results.
#include <cstdint>

#include "connection_internal.h"
#include "kernel/kernel_table.h"
#include "message_internal.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/message.h"
#include "qor/response.h"
#include "qor/value.h"
#include "status.h"
#include "value_internal.h"

// Decoding a received message into a response.  The last response of an
// action carries its disposition; receive ended the connection's pending
// state when it read it, so decoding leaves that state alone: a message
// decoded late, after the next invoke, must not end the pending state of
// that newer action.

namespace {

// The steps that belong to the connection the response came on; without
// one the response is decoded and nothing else happens.
void applyToConnection(QORConnection* connection, const QORDecodedResponse* decoded, ZRLocale* locale) {
    if (connection == nullptr) return;
    if (connection->zeroIndexedParameters != 0) QORResponse_zeroIndexMessages(decoded, locale);
    printReplyLogMessages(connection, decoded);
}

// What the getters share: the null and record checks.  Clears the error
// text and gives the decoded record; without one it reports 0x89fff815
// (attaching only for that) and gives null.
const QORDecodedResponse* decodedOrReport(QORResponse* response) {
    response->errorText[0] = '\0';
    if (response->decoded != nullptr || isPlainRecord(response)) return response->decoded;
    ThreadAttachment thread(kernelTable);
    if (thread.attached()) reportStatus(response, QOR_E_NO_KERNEL_DATA);
    return nullptr;
}

// As decodedOrReport, for getters that already hold the thread.
const QORDecodedResponse* decodedOrReportAttached(QORResponse* response) {
    response->errorText[0] = '\0';
    if (response->decoded == nullptr && !isPlainRecord(response)) reportStatus(response, QOR_E_NO_KERNEL_DATA);
    return response->decoded;
}

}  // namespace

ZRStatus QORMessage_toResponseWorker(void* argumentBlock) {
    auto* block = static_cast<QORDecodeWorkerBlock*>(argumentBlock);
    block->result = nullptr;
    QORMessage* message = block->message;
    if (message == nullptr) return QOR_E_NULL_OBJECT;
    message->errorText[0] = '\0';
    const ZRPobMessage* info = message->info;
    const DecodeSteps steps{info != nullptr && (info->type == 0 || info->type == ZRPOB_TYPE_RESPONSE),
                            QOR_E_NOT_RESPONSE, "QORResponse", "QORResponse pool", QOR_E_DECODE_RESPONSE};
    FrameAndPool made;
    QORDecodedResponse* decoded = nullptr;
    if (ZRStatus status = decodeMessage(message, steps, &ZRPobConnection::decodeResponse, made, &decoded)) {
        return status;
    }
    QORConnection* connection = block->connection;
    applyToConnection(connection, decoded, message->locale);
    return makeDecodedObject<QORResponse>(block, made, decoded, "QORResponse", "response");
}

QORResponse* QORMessage_toResponse(QORMessage* message, QORConnection* connection) {
    return static_cast<QORResponse*>(runDecodeWorker(message, connection, QORMessage_toResponseWorker));
}

void QORResponse_destroy(QORResponse* response) { destroyDecodedObject(response); }

const char* QORResponse_getLastErrorMessage(QORResponse* response) {
    return response == nullptr ? QOR_DESTROYED_TEXT : response->errorText;
}

// The log messages and update flags of a response, each read once through
// its cursor.

namespace {

const char* const kLevelNames[] = {"all", "trace", "debug", "info", "warn", "error", "fatal"};
constexpr int32_t kLevelCount = 7;

const char* const kUpdateFlagNames[] = {"update-qorlibs",     "update-tables",       "update-actionsets",
                                        "update-datasources", "update-perm-qorlibs", "update-perm-actions",
                                        "update-perm-bwlists", "update-perm-admins"};
constexpr int32_t kUpdateFlagCount = 8;

// The log message at the cursor, or null past the last.
const QORLogMessageRecord* currentMessage(const QORResponse* response, const QORDecodedResponse* decoded) {
    const int32_t at = response->messageCursor;
    if (at < 0 || at >= decoded->logMessageCount || decoded->logMessages == nullptr) return nullptr;
    return decoded->logMessages[at];
}

}  // namespace

uint32_t QORResponse_getNMessages(QORResponse* response) {
    if (response == nullptr) return 0;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    return decoded == nullptr ? 0 : static_cast<uint32_t>(decoded->logMessageCount);
}

const char* QORResponse_getNextMessage(QORResponse* response) {
    if (response == nullptr) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr) return nullptr;
    const QORLogMessageRecord* message = currentMessage(response, decoded);
    if (message == nullptr) return nullptr;
    ++response->messageCursor;
    return message->text;
}

const char* QORResponse_getMessageLevel(QORResponse* response) {
    if (response == nullptr) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr) return nullptr;
    const QORLogMessageRecord* message = currentMessage(response, decoded);
    if (message == nullptr || message->level < 0 || message->level >= kLevelCount) return nullptr;
    return kLevelNames[message->level];
}

uint32_t QORResponse_getNUpdateFlags(QORResponse* response) {
    if (response == nullptr) return 0;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr) return 0;
    uint32_t count = 0;
    for (int32_t bit = 0; bit < kUpdateFlagCount; ++bit) count += (decoded->updateFlags >> bit) & 1;
    return count;
}

const char* QORResponse_getNextUpdateFlag(QORResponse* response) {
    if (response == nullptr) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr || decoded->updateFlags == 0) return nullptr;
    for (int32_t bit = response->updateFlagCursor; bit >= 0 && bit < kUpdateFlagCount; ++bit) {
        if (((decoded->updateFlags >> bit) & 1) != 0) {
            response->updateFlagCursor = bit + 1;
            return kUpdateFlagNames[bit];
        }
    }
    return nullptr;
}

// The disposition of a response: how the action ended.  Present only on the
// last response of an action.

namespace {

// Reason 0 means no reason and has no name.
const char* const kReasonNames[] = {nullptr,          "authorization", "network",       "memory",
                                    "authentication", "exception",     "abort",         "io",
                                    "expired-token",  "session-warning", "session-error", "session-retry",
                                    "batch",          "expired-ticket"};
constexpr int32_t kReasonCount = 14;

// The disposition record, under an attachment the caller holds; null when
// the response has none.
const QORDispositionRecord* dispositionOf(QORResponse* response) {
    const QORDecodedResponse* decoded = decodedOrReportAttached(response);
    return decoded == nullptr ? nullptr : decoded->disposition;
}

}  // namespace

uint32_t QORResponse_hasDisposition(QORResponse* response) {
    if (response == nullptr) return 0;
    if (isPlainRecord(response)) return 0;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    return dispositionOf(response) != nullptr ? 1 : 0;
}

int32_t QORResponse_getDispositionSeverity(QORResponse* response) {
    if (response == nullptr) return 0;
    if (isPlainRecord(response)) return 0;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDispositionRecord* disposition = dispositionOf(response);
    return disposition == nullptr ? 0 : disposition->severity;
}

const char* QORResponse_getDispositionReason(QORResponse* response) {
    if (response == nullptr) return "unknown";
    if (isPlainRecord(response)) return "unknown";
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return "unknown";
    if (response->decoded == nullptr) {
        decodedOrReportAttached(response);
        return "unknown";
    }
    const QORDispositionRecord* disposition = dispositionOf(response);
    if (disposition == nullptr) return nullptr;
    const int32_t reason = disposition->reason;
    return reason >= 0 && reason < kReasonCount ? kReasonNames[reason] : "unknown";
}

const char* QORResponse_getDispositionStatus(QORResponse* response) {
    if (response == nullptr) return nullptr;
    if (isPlainRecord(response)) return nullptr;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDispositionRecord* disposition = dispositionOf(response);
    return disposition == nullptr ? nullptr : disposition->formattedStatus;
}

const char* QORResponse_getDispositionDebug(QORResponse* response) {
    if (response == nullptr) return nullptr;
    if (isPlainRecord(response)) return nullptr;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDispositionRecord* disposition = dispositionOf(response);
    return disposition == nullptr ? nullptr : disposition->debugInfo;
}

int32_t QORResponse_getDispositionStatusCode(QORResponse* response) {
    if (response == nullptr) return 0;
    if (isPlainRecord(response)) return 0;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDispositionRecord* disposition = dispositionOf(response);
    return disposition == nullptr ? 0 : disposition->statusCode;
}

// The performance figures of a response; zero when it carries none.

namespace {

template <typename Field>
Field performanceField(QORResponse* response, Field QORPerformanceRecord::*field) {
    if (response == nullptr) return 0;
    if (isPlainRecord(response)) return 0;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDecodedResponse* decoded = decodedOrReportAttached(response);
    if (decoded == nullptr || decoded->performance == nullptr) return 0;
    return decoded->performance->*field;
}

}  // namespace

double QORResponse_getElapsedTime(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::elapsedTime); }
double QORResponse_getCPUUserTime(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::cpuUserTime); }
double QORResponse_getCPUSystemTime(QORResponse* r) {
    return performanceField(r, &QORPerformanceRecord::cpuSystemTime);
}
double QORResponse_getDataMovementTime(QORResponse* r) {
    return performanceField(r, &QORPerformanceRecord::dataMovementTime);
}
int64_t QORResponse_getSystemTotalMemory(QORResponse* r) {
    return performanceField(r, &QORPerformanceRecord::systemTotalMemory);
}
int64_t QORResponse_getSystemNodes(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::systemNodes); }
int64_t QORResponse_getSystemCores(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::systemCores); }
int64_t QORResponse_getMemory(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::memory); }
int64_t QORResponse_getMemoryOS(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::memoryOS); }
int64_t QORResponse_getMemorySystem(QORResponse* r) {
    return performanceField(r, &QORPerformanceRecord::memorySystem);
}
int64_t QORResponse_getMemoryQuota(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::memoryQuota); }
int64_t QORResponse_getDataMovementBytes(QORResponse* r) {
    return performanceField(r, &QORPerformanceRecord::dataMovementBytes);
}
int64_t QORResponse_getRowsRead(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::rowsRead); }
int64_t QORResponse_getRowsWritten(QORResponse* r) { return performanceField(r, &QORPerformanceRecord::rowsWritten); }

// The results of a response, handed out one at a time as values that live
// in the response's pool.

uint32_t QORResponse_getNResults(QORResponse* response) {
    if (response == nullptr) return 0;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    return decoded == nullptr ? 0 : static_cast<uint32_t>(decoded->resultCount);
}

QORValue* QORResponse_getNextResult(QORResponse* response) {
    if (response == nullptr) return nullptr;
    if (isPlainRecord(response)) return nullptr;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReportAttached(response);
    if (decoded == nullptr) return nullptr;
    const int32_t at = response->resultCursor;
    if (at < 0 || at >= decoded->resultCount || decoded->results == nullptr) return nullptr;
    QORValue* value = newValueView(response, decoded->results[at]);
    if (value == nullptr) {
        reportStatus(response, QOR_E_ALLOC_NAMED, "QORValue");
        return nullptr;
    }
    ++response->resultCursor;
    return value;
}
