// What a decoded request tells: its action, its parameter count, and a
// value list of that many items for the answer's parameters.
#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/request.h"
#include "qor/status.h"
#include "qor/value_list.h"

namespace {

const QORDecodedRequest* decodedOrReport(QORRequest* request) {
    request->errorText[0] = '\0';
    if (request->decoded == nullptr) reportStatus(request, QOR_E_NO_KERNEL_DATA);
    return request->decoded;
}

}  // namespace

const char* QORRequest_getActionName(QORRequest* request) {
    if (request == nullptr) return nullptr;
    if (isPlainRecord(request)) {
        request->errorText[0] = '\0';
        return nullptr;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDecodedRequest* decoded = decodedOrReport(request);
    return decoded == nullptr ? nullptr : decoded->actionName;
}

uint32_t QORRequest_getNParameters(QORRequest* request) {
    if (request == nullptr) return 0;
    if (isPlainRecord(request)) {
        request->errorText[0] = '\0';
        return 0;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return 0;
    const QORDecodedRequest* decoded = decodedOrReport(request);
    return decoded == nullptr ? 0 : static_cast<uint32_t>(decoded->parameterCount);
}

QORValueList* QORRequest_getParameters(QORRequest* request) {
    if (request == nullptr) return nullptr;
    if (isPlainRecord(request)) {
        request->errorText[0] = '\0';
        return nullptr;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    const QORDecodedRequest* decoded = decodedOrReport(request);
    if (decoded == nullptr) return nullptr;
    const auto count = static_cast<int32_t>(decoded->parameterCount);
    if (count < 0) return nullptr;
    // A list of the request's size for the caller to fill; the values the
    // server sent are not carried into it.
    return QORValueList_newNoError(count, request->soptions);
}
