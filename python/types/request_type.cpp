// The Python type MV_QORRequest over the client's QORRequest.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef requestMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject requestType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORRequest",
    .doc = "::QORRequest",
    .methods = requestMethods,
});
