// The Python type MV_QORResponse over the client's QORResponse: one decoded
// answer of the server with its log messages, update flags, results,
// disposition and performance figures.  A response keeps the connection it
// was decoded on alive (see message_connection.h); each result value lives in
// the response's pool and keeps the response alive.
#include "qor/response.h"
#include "qor/value.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"

namespace {

// A response is decoded into a pool of its own, which goes with it even when
// its connection was destroyed first.
using Response = binding::WrapperSet<"MV_QORResponse", QORResponse, binding::ClientMemory::ownPool>;
using Common = CommonMethods<Response>;
using binding::DoubleResult;
using binding::Int32Result;
using binding::Int64Result;
using binding::TextResult;

// The client gives these counts unsigned; Python reads them as int32
// results, and the update-flag count through the 64-bit path.
int32_t getNMessages(QORResponse* response) { return static_cast<int32_t>(QORResponse_getNMessages(response)); }
int64_t getNUpdateFlags(QORResponse* response) { return QORResponse_getNUpdateFlags(response); }
int32_t getNResults(QORResponse* response) { return static_cast<int32_t>(QORResponse_getNResults(response)); }
int32_t hasDisposition(QORResponse* response) { return static_cast<int32_t>(QORResponse_hasDisposition(response)); }

PyMethodDef responseMethods[] = {
    Common::destroy<QORResponse_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    Common::isNULL(),
    Response::noArgs<"getNMessages", getNMessages, Int32Result>(),
    Response::noArgs<"getNextMessage", QORResponse_getNextMessage, TextResult>(),
    Response::noArgs<"getMessageLevel", QORResponse_getMessageLevel, TextResult>(),
    Response::noArgs<"getNUpdateFlags", getNUpdateFlags, Int64Result>(),
    Response::noArgs<"getNextUpdateFlag", QORResponse_getNextUpdateFlag, TextResult>(),
    Response::noArgs<"getNResults", getNResults, Int32Result>(),
    Response::noArgs<"getNextResult", QORResponse_getNextResult, binding::BorrowedFromSelf>(),
    Response::noArgs<"hasDisposition", hasDisposition, Int32Result>(),
    Response::noArgs<"getDispositionSeverity", QORResponse_getDispositionSeverity, Int32Result>(),
    Response::noArgs<"getDispositionReason", QORResponse_getDispositionReason, TextResult>(),
    Response::noArgs<"getDispositionStatus", QORResponse_getDispositionStatus, TextResult>(),
    Response::noArgs<"getDispositionDebug", QORResponse_getDispositionDebug, TextResult>(),
    Response::noArgs<"getDispositionStatusCode", QORResponse_getDispositionStatusCode, Int32Result>(),
    Response::noArgs<"getElapsedTime", QORResponse_getElapsedTime, DoubleResult>(),
    Response::noArgs<"getDataMovementTime", QORResponse_getDataMovementTime, DoubleResult>(),
    Response::noArgs<"getDataMovementBytes", QORResponse_getDataMovementBytes, Int64Result>(),
    Response::noArgs<"getRowsRead", QORResponse_getRowsRead, Int64Result>(),
    Response::noArgs<"getRowsWritten", QORResponse_getRowsWritten, Int64Result>(),
    Response::noArgs<"getCPUUserTime", QORResponse_getCPUUserTime, DoubleResult>(),
    Response::noArgs<"getCPUSystemTime", QORResponse_getCPUSystemTime, DoubleResult>(),
    Response::noArgs<"getSystemTotalMemory", QORResponse_getSystemTotalMemory, Int64Result>(),
    Response::noArgs<"getSystemNodes", QORResponse_getSystemNodes, Int64Result>(),
    Response::noArgs<"getSystemCores", QORResponse_getSystemCores, Int64Result>(),
    Response::noArgs<"getMemory", QORResponse_getMemory, Int64Result>(),
    Response::noArgs<"getMemoryOS", QORResponse_getMemoryOS, Int64Result>(),
    Response::noArgs<"getMemorySystem", QORResponse_getMemorySystem, Int64Result>(),
    Response::noArgs<"getMemoryQuota", QORResponse_getMemoryQuota, Int64Result>(),
    Common::getLastErrorMessage<QORResponse_getLastErrorMessage>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject responseType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORResponse",
    .doc = "::QORResponse",
    .methods = responseMethods,
    .init = Response::plainConstructor,
    .dealloc = Response::deallocator<QORResponse_destroy>,
});
