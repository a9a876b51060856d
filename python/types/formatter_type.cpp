// The Python type MV_QORFormatter over the client's QORFormatter.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef formatterMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject formatterType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORFormatter",
    .doc = "::QORFormatter",
    .methods = formatterMethods,
});
