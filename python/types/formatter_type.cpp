// The Python type MV_QORFormatter over the client's QORFormatter.  Unlike
// the other texts of the binding, a formatted text belongs to the caller: it
// is given back through the formatter once its str has been made.
#include "qor/formatter.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"

namespace {

using Formatter = binding::WrapperSet<"MV_QORFormatter", QORFormatter>;
using Common = CommonMethods<Formatter>;

using FormattedText = binding::ReleasedTextResult<QORFormatter_releaseText>;

PyMethodDef formatterMethods[] = {
    Common::destroy<QORFormatter_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    Common::isNULL(),
    Formatter::tupleArgs<"formatDouble", QORFormatter_formatDouble, FormattedText>(),
    Formatter::tupleArgs<"formatInt32", QORFormatter_formatInt32, FormattedText>(),
    Formatter::tupleArgs<"formatInt64", QORFormatter_formatInt64, FormattedText>(),
    Formatter::tupleArgs<"formatString", QORFormatter_formatString, FormattedText>(),
    Common::getLastErrorMessage<QORFormatter_getLastErrorMessage>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject formatterType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORFormatter",
    .doc = "::QORFormatter",
    .methods = formatterMethods,
    .init = Formatter::clientConstructor<QORFormatter_new>,
    .dealloc = Formatter::deallocator<QORFormatter_destroy>,
});
