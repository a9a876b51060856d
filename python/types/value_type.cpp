// The Python type MV_QORValue over the client's QORValue: one typed, keyed
// value read getter by getter.  Values live in the memory of the object
// they came from, so every value or list a value hands out keeps that value
// alive.
#include "qor/table.h"
#include "qor/value.h"
#include "qor/value_list.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"
#include "types/value_to_python.h"

namespace {

using Value = binding::WrapperSet<"MV_QORValue", QORValue>;
using Common = CommonMethods<Value>;

PyMethodDef valueMethods[] = {
    Common::destroy<QORValue_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    Common::isNULL(),
    Value::noArgs<"hasKeys", QORValue_hasKeys, binding::Int32Result>(),
    Value::noArgs<"getType", QORValue_getType, binding::TextResult>(),
    Value::noArgs<"getKey", QORValue_getKey, binding::TextResult>(),
    Value::noArgs<"getInt32", QORValue_getInt32, binding::Int32Result>(),
    Value::noArgs<"getDate", QORValue_getDate, binding::Int32Result>(),
    Value::noArgs<"getInt64", QORValue_getInt64, binding::Int64Result>(),
    Value::noArgs<"getInt64AsString", QORValue_getInt64AsString, binding::TextResult>(),
    Value::noArgs<"getTime", QORValue_getTime, binding::Int64Result>(),
    Value::noArgs<"getTimeAsString", QORValue_getTimeAsString, binding::TextResult>(),
    Value::noArgs<"getDateTime", QORValue_getDateTime, binding::Int64Result>(),
    Value::noArgs<"getDateTimeAsString", QORValue_getDateTimeAsString, binding::TextResult>(),
    Value::noArgs<"getDouble", QORValue_getDouble, binding::DoubleResult>(),
    Value::noArgs<"getString", QORValue_getString, binding::TextResult>(),
    Value::noArgs<"getBoolean", QORValue_getBoolean, binding::Int32Result>(),
    Value::noArgs<"getBlob", QORValue_getBlob, binding::OpaquePointer>(),
    Value::noArgs<"blobNBytes", QORValue_blobNBytes, binding::Int64Result>(),
    Value::noArgs<"getBlobBase64", QORValue_getBlobBase64, binding::TextResult>(),
    Value::noArgs<"getList", QORValue_getList, binding::BorrowedFromSelf>(),
    Value::oneArg<"getListItem", QORValue_getListItem, binding::BorrowedFromSelf>(),
    Value::noArgs<"getListNItems", QORValue_getListNItems, binding::Int64Result>(),
    // The table shares the journal of the value's owner, which must outlive it.
    Value::noArgs<"getTable", QORValue_getTable, binding::OwnedObject<binding::KeepSelf>>(),
    Common::getLastErrorMessage<QORValue_getLastErrorMessage>(),
    {"toPython", binding::fastCall(&valueToPython), METH_FASTCALL, nullptr},
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject valueType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORValue",
    .doc = "::QORValue",
    .methods = valueMethods,
    .init = Value::plainConstructor,
    .dealloc = Value::deallocator<QORValue_destroy>,
});
