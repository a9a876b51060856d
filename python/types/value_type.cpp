// The Python type MV_QORValue over the client's QORValue.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef valueMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject valueType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORValue",
    .doc = "::QORValue",
    .methods = valueMethods,
});
