// The Python type MV_QORConnection over the client's QORConnection.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef connectionMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject connectionType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORConnection",
    .doc = "::QORConnection",
    .methods = connectionMethods,
});
