// The Python type MV_QORTable over the client's QORTable.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef tableMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject tableType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORTable",
    .doc = "::QORTable",
    .methods = tableMethods,
});
