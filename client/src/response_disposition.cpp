// The disposition of a response: how the action ended.  Present only on the
// last response of an action.
#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/response.h"
#include "response_parts.h"

namespace {

// Reason 0 means no reason and has no name.
const char* const kReasonNames[] = {nullptr,          "authorization", "network",       "memory",
                                    "authentication", "exception",     "abort",         "io",
                                    "expired-token",  "session-warning", "session-error", "session-retry",
                                    "batch",          "expired-ticket"};
// Matches the fourteen names above; a reason outside 0..13 reads as "unknown".
constexpr int32_t kReasonCount = 14;

// The disposition record, under an attachment the caller holds; null when
// the response has none.
const QORDispositionRecord* dispositionOf(QORResponse* response) {
    // Clears the error text and reports a missing decoded record, which is why every caller
    // attaches the thread before calling it.
    const QORDecodedResponse* decoded = decodedOrReportAttached(response);
    return decoded == nullptr ? nullptr : decoded->disposition;
}

}  // namespace

// Each getter below checks in the same order, returning its fallback at the first failure: null
// response, plain record, thread attachment.
uint32_t QORResponse_hasDisposition(QORResponse* response) {
    if (response == nullptr) return 0;
    if (isPlainRecord(response)) return 0;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    // 0 covers both a response without disposition and every failure before it, including a
    // missing decoded record.
    return dispositionOf(response) != nullptr ? 1 : 0;
}

int32_t QORResponse_getDispositionSeverity(QORResponse* response) {
    if (response == nullptr) return 0;
    if (isPlainRecord(response)) return 0;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDispositionRecord* disposition = dispositionOf(response);
    // Severity 0 comes both from a disposition whose severity is 0 and from none at all; only
    // hasDisposition tells them apart.
    return disposition == nullptr ? 0 : disposition->severity;
}

const char* QORResponse_getDispositionReason(QORResponse* response) {
    if (response == nullptr) return "unknown";
    if (isPlainRecord(response)) return "unknown";
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return "unknown";
    // Checked before dispositionOf so a missing decoded record gives "unknown" rather than the
    // null that means no disposition; the call is kept only for its report.
    if (response->decoded == nullptr) {
        decodedOrReportAttached(response);
        return "unknown";
    }
    const QORDispositionRecord* disposition = dispositionOf(response);
    // Null, not "unknown", tells the caller this response carries no disposition.
    if (disposition == nullptr) return nullptr;
    const int32_t reason = disposition->reason;
    // For example reason 3 gives "memory", reason 0 gives null, and reason 14 or -1 gives
    // "unknown".
    return reason >= 0 && reason < kReasonCount ? kReasonNames[reason] : "unknown";
}

const char* QORResponse_getDispositionStatus(QORResponse* response) {
    if (response == nullptr) return nullptr;
    if (isPlainRecord(response)) return nullptr;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDispositionRecord* disposition = dispositionOf(response);
    // The string lives in the decoded record, so it is valid only while the response's pool is.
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
    // As with severity, a 0 here is ambiguous without hasDisposition.
    return disposition == nullptr ? 0 : disposition->statusCode;
}
