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

using namespace qorclient;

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

// The getters of log messages, update flags and the result count read
// what the decoded record holds without the kernel, and attach the thread
// only to report a response without one.
template <class R, class Read>
R readCounted(QORResponse* response, R fallback, Read&& read) {
    return readObjectRecord<GetterStart{.attach = GetterAttach::onlyToReport}>(response, &QORResponse::decoded,
                                                                               fallback, read);
}

// The other getters attach the thread for their whole run.
template <class R, class Read>
R readAttached(QORResponse* response, R fallback, Read&& read) {
    return readObjectRecord<GetterStart{}>(response, &QORResponse::decoded, fallback, read);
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
    return readCounted<uint32_t>(response, 0, [](QORResponse*, const QORDecodedResponse* d) {
        return static_cast<uint32_t>(d->logMessageCount);
    });
}

const char* QORResponse_getNextMessage(QORResponse* response) {
    return readCounted<const char*>(response, nullptr,
                                    [](QORResponse* r, const QORDecodedResponse* d) -> const char* {
                                        const QORLogMessageRecord* message = currentMessage(r, d);
                                        if (message == nullptr) return nullptr;
                                        ++r->messageCursor;
                                        return message->text;
                                    });
}

const char* QORResponse_getMessageLevel(QORResponse* response) {
    return readCounted<const char*>(response, nullptr,
                                    [](QORResponse* r, const QORDecodedResponse* d) -> const char* {
                                        const QORLogMessageRecord* message = currentMessage(r, d);
                                        if (message == nullptr || message->level < 0 || message->level >= kLevelCount)
                                            return nullptr;
                                        return kLevelNames[message->level];
                                    });
}

uint32_t QORResponse_getNUpdateFlags(QORResponse* response) {
    return readCounted<uint32_t>(response, 0, [](QORResponse*, const QORDecodedResponse* d) {
        uint32_t count = 0;
        for (int32_t bit = 0; bit < kUpdateFlagCount; ++bit) count += (d->updateFlags >> bit) & 1;
        return count;
    });
}

const char* QORResponse_getNextUpdateFlag(QORResponse* response) {
    return readCounted<const char*>(response, nullptr,
                                    [](QORResponse* r, const QORDecodedResponse* d) -> const char* {
                                        if (d->updateFlags == 0) return nullptr;
                                        for (int32_t bit = r->updateFlagCursor; bit >= 0 && bit < kUpdateFlagCount;
                                             ++bit) {
                                            if (((d->updateFlags >> bit) & 1) != 0) {
                                                r->updateFlagCursor = bit + 1;
                                                return kUpdateFlagNames[bit];
                                            }
                                        }
                                        return nullptr;
                                    });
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

// Runs `read(disposition)` on the disposition record; `fallback` for a
// response without one, and for every failure before it.
template <class R, class Read>
R readDisposition(QORResponse* response, R fallback, Read&& read) {
    return readAttached<R>(response, fallback, [&](QORResponse*, const QORDecodedResponse* d) -> R {
        if (d->disposition == nullptr) return fallback;
        return read(*d->disposition);
    });
}

}  // namespace

uint32_t QORResponse_hasDisposition(QORResponse* response) {
    return readAttached<uint32_t>(response, 0, [](QORResponse*, const QORDecodedResponse* d) {
        return d->disposition != nullptr ? 1u : 0u;
    });
}

int32_t QORResponse_getDispositionSeverity(QORResponse* response) {
    return readDisposition<int32_t>(response, 0, [](const QORDispositionRecord& r) { return r.severity; });
}

const char* QORResponse_getDispositionReason(QORResponse* response) {
    // "unknown" for every failure, but null for a response without
    // disposition.
    return readAttached<const char*>(response, "unknown",
                                     [](QORResponse*, const QORDecodedResponse* d) -> const char* {
                                         if (d->disposition == nullptr) return nullptr;
                                         const int32_t reason = d->disposition->reason;
                                         return reason >= 0 && reason < kReasonCount ? kReasonNames[reason]
                                                                                     : "unknown";
                                     });
}

const char* QORResponse_getDispositionStatus(QORResponse* response) {
    return readDisposition<const char*>(response, nullptr,
                                        [](const QORDispositionRecord& r) { return r.formattedStatus; });
}

const char* QORResponse_getDispositionDebug(QORResponse* response) {
    return readDisposition<const char*>(response, nullptr, [](const QORDispositionRecord& r) { return r.debugInfo; });
}

int32_t QORResponse_getDispositionStatusCode(QORResponse* response) {
    return readDisposition<int32_t>(response, 0, [](const QORDispositionRecord& r) { return r.statusCode; });
}

// The performance figures of a response; zero when it carries none.

namespace {

template <typename Field>
Field performanceField(QORResponse* response, Field QORPerformanceRecord::*field) {
    return readAttached<Field>(response, 0, [field](QORResponse*, const QORDecodedResponse* d) -> Field {
        return d->performance == nullptr ? 0 : d->performance->*field;
    });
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
    return readCounted<uint32_t>(response, 0, [](QORResponse*, const QORDecodedResponse* d) {
        return static_cast<uint32_t>(d->resultCount);
    });
}

QORValue* QORResponse_getNextResult(QORResponse* response) {
    return readAttached<QORValue*>(response, nullptr, [](QORResponse* r, const QORDecodedResponse* d) -> QORValue* {
        const int32_t at = r->resultCursor;
        if (at < 0 || at >= d->resultCount || d->results == nullptr) return nullptr;
        QORValue* value = newValueView(r, d->results[at]);
        if (value == nullptr) {
            reportStatus(r, QOR_E_ALLOC_NAMED, "QORValue");
            return nullptr;
        }
        ++r->resultCursor;
        return value;
    });
}
