// The results of a response, handed out one at a time as values that live
// in the response's pool.
#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/response.h"
#include "qor/status.h"
#include "qor/value.h"
#include "response_parts.h"
#include "value_views.h"

// Unlike getNextResult, this makes no thread attachment and uses decodedOrReport. The decoded
// count is narrowed to uint32_t.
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
    // resultCursor is state kept on the response. Successive calls hand out results 0, 1, 2 and so
    // on, and null once the cursor reaches resultCount.
    const int32_t at = response->resultCursor;
    if (at < 0 || at >= decoded->resultCount || decoded->results == nullptr) return nullptr;
    QORValue* value = newValueView(response, decoded->results[at]);
    if (value == nullptr) {
        reportStatus(response, QOR_E_ALLOC_NAMED, "QORValue");
        return nullptr;
    }
    // The cursor moves only after the view is made, so a failed allocation leaves it in place and
    // the next call asks for the same result.
    ++response->resultCursor;
    return value;
}
