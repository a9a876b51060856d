// The Python type MV_QORMessage over the client's QORMessage.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef messageMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject messageType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORMessage",
    .doc = "::QORMessage",
    .methods = messageMethods,
});
