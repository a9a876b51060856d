// The Python type MV_QORValueList over the client's QORValueList: the
// parameter list of an action, filled by index.  Setters drop the client's
// status (its text stays in getLastErrorMessage()); nested lists and item
// values live in the list's memory and keep the list alive.
#include "qor/value.h"
#include "qor/value_list.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/argument_converters.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"

namespace {

using ValueList = binding::WrapperSet<"MV_QORValueList", QORValueList>;
using Common = CommonMethods<ValueList>;
using binding::NoResult;

// A bytes object passes its data and its whole length, zero bytes included.
ZRStatus setBlobFromBytes(QORValueList* list, int32_t index, const char* key, binding::BytesView data) {
    return QORValueList_setBlob(list, index, key, data.data, static_cast<uint64_t>(data.size));
}

PyMethodDef valueListMethods[] = {
    Common::destroy<QORValueList_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    Common::isNULL(),
    ValueList::tupleArgs<"setNil", QORValueList_setNil, NoResult>(),
    ValueList::tupleArgs<"setInt32", QORValueList_setInt32, NoResult>(),
    ValueList::tupleArgs<"setInt64", QORValueList_setInt64, NoResult>(),
    ValueList::tupleArgs<"setInt64FromString", QORValueList_setInt64FromString, NoResult>(),
    ValueList::tupleArgs<"setDate", QORValueList_setDate, NoResult>(),
    ValueList::tupleArgs<"setTime", QORValueList_setTime, NoResult>(),
    ValueList::tupleArgs<"setDateTime", QORValueList_setDateTime, NoResult>(),
    ValueList::tupleArgs<"setDouble", QORValueList_setDouble, NoResult>(),
    ValueList::tupleArgs<"setString", QORValueList_setString, NoResult>(),
    ValueList::tupleArgs<"setBoolean", QORValueList_setBoolean, NoResult>(),
    ValueList::tupleArgs<"setBlobFromBase64", QORValueList_setBlobFromBase64, NoResult>(),
    ValueList::tupleArgs<"setBlob", setBlobFromBytes, NoResult>(),
    ValueList::tupleArgs<"createListAt", QORValueList_createListAt, binding::BorrowedFromSelf>(),
    // Owned, so that freeing it gives the value object back; it still keeps
    // the list alive, since it views one of the list's items in place.
    ValueList::oneArg<"getItem", QORValueList_getItem, binding::OwnedObject<binding::KeepSelf>>(),
    Common::getLastErrorMessage<QORValueList_getLastErrorMessage>(),
    ValueList::noArgs<"getNItems", QORValueList_getNItems, binding::Int32Result>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject valueListType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORValueList",
    .doc = "::QORValueList",
    .methods = valueListMethods,
    .init = ValueList::clientConstructor<QORValueList_new>,
    .dealloc = ValueList::deallocator<QORValueList_destroy>,
});
