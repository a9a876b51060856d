// The Python type MV_QORRequest over the client's QORRequest: a request the
// server sent to the client, decoded into an action name and parameters.
// Decoded requests come from MV_QORMessage.toRequest; the constructor only
// makes an empty record.
#include "qor/request.h"
#include "qor/value_list.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"

namespace {

// A request is decoded into a pool of its own, which goes with it even when
// its connection was destroyed first.
using Request = binding::WrapperSet<"MV_QORRequest", QORRequest, binding::ClientMemory::ownPool>;
using Common = CommonMethods<Request>;

// Python reads the count as an int32 result.
int32_t getNParameters(QORRequest* request) { return static_cast<int32_t>(QORRequest_getNParameters(request)); }

PyMethodDef requestMethods[] = {
    Common::getTypeName(),
    Common::getSOptions(),
    Common::destroy<QORRequest_destroy>(),
    Common::isNULL(),
    Request::noArgs<"getActionName", QORRequest_getActionName, binding::TextResult>(),
    Request::noArgs<"getNParameters", getNParameters, binding::Int32Result>(),
    // The list is a new object with its own pool and error object: it
    // outlives the request and keeps nothing alive.
    Request::noArgs<"getParameters", QORRequest_getParameters, binding::OwnedObject<>>(),
    Common::getLastErrorMessage<QORRequest_getLastErrorMessage>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject requestType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORRequest",
    .doc = "::QORRequest",
    .methods = requestMethods,
    .init = Request::plainConstructor,
    .dealloc = Request::deallocator<QORRequest_destroy>,
});
