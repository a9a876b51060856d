// The Python type MV_QORValueList over the client's QORValueList.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef valueListMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject valueListType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORValueList",
    .doc = "::QORValueList",
    .methods = valueListMethods,
});
