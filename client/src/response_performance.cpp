// The performance figures of a response; zero when it carries none.
#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/response.h"
#include "response_parts.h"

namespace {

// Reads one field of the decoded performance record through a pointer to member, so each getter
// names only its field. Field is double or int64_t, and the literal 0 converts to either as the
// fallback.
template <typename Field>
Field performanceField(QORResponse* response, Field QORPerformanceRecord::*field) {
    if (response == nullptr) return 0;
    // When isPlainRecord holds, the getter returns 0 before any thread attachment is made.
    if (isPlainRecord(response)) return 0;
    // Decoding needs this attachment. If it cannot be made, the getter returns 0 without reporting
    // anything.
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDecodedResponse* decoded = decodedOrReportAttached(response);
    // A response that decodes but carries no performance record also gives 0, so a caller cannot
    // tell missing figures from real zeros.
    if (decoded == nullptr || decoded->performance == nullptr) return 0;
    return decoded->performance->*field;
}

}  // namespace

// For example, a decoded record with elapsedTime 1.5 gives 1.5, and a null response gives 0.0.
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
