// The Python type MV_QORDataBuffer over the client's QORDataBuffer.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef dataBufferMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject dataBufferType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORDataBuffer",
    .doc = "::QORDataBuffer",
    .methods = dataBufferMethods,
});
