// The Python type MV_QORResponse over the client's QORResponse.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef responseMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject responseType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORResponse",
    .doc = "::QORResponse",
    .methods = responseMethods,
});
