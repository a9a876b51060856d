// The Python type MV_QORConnectionEventWatcher over the client's QORConnectionEventWatcher.  Its methods are
// entries of the table below (see runtime/wrappers.h); its constructor and
// deallocator are set in the type's spec.
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

PyMethodDef connectionEventWatcherMethods[] = {
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject connectionEventWatcherType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORConnectionEventWatcher",
    .doc = "::QORConnectionEventWatcher",
    .methods = connectionEventWatcherMethods,
});
