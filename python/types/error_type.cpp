// The Python type MV_QORError over the client's QORError.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef errorMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject errorType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORError",
    .doc = "::QORError",
    .methods = errorMethods,
});
