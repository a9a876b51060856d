// The Python type MV_QORError over the client's QORError: an object made for
// its last-error text, handed to the constructors that take an error object.
#include "qor/object.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"

namespace {

using Error = binding::WrapperSet<"MV_QORError", QORError>;

PyMethodDef errorMethods[] = {
    Error::destroy<QORError_destroy>(),
    Error::noArgs<"getTypeName", QORObject_getTypeName, binding::TextResult>(),
    Error::noArgs<"getSOptions", QORObject_getSOptions, binding::TextResult>(),
    Error::noArgs<"isNULL", QORObject_isNULL, binding::Int32Result>(),
    Error::noArgs<"getLastErrorMessage", QORError_getLastErrorMessage, binding::TextResult>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject errorType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORError",
    .doc = "::QORError",
    .methods = errorMethods,
    .init = Error::clientConstructor<QORError_new>,
    .dealloc = Error::deallocator<QORError_destroy>,
});
