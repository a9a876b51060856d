// The Python type MV_QORDataBuffer over the client's QORDataBuffer: records
// filled field by field and sent as the answer to a data request.  Every
// setter and send give the client's status; its text stays in
// getLastErrorMessage().
#include "client/qor_data_buffer.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/argument_converters.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"

namespace {

using DataBuffer = binding::WrapperSet<"MV_QORDataBuffer", QORDataBuffer>;
using Common = CommonMethods<DataBuffer>;
using binding::StatusResult;

PyMethodDef dataBufferMethods[] = {
    Common::destroy<QORDataBuffer_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    DataBuffer::tupleArgs<"setString", QORDataBuffer_setString, StatusResult>(),
    DataBuffer::tupleArgs<"setFixedString", QORDataBuffer_setFixedString, StatusResult>(),
    DataBuffer::tupleArgs<"setBinary", QORDataBuffer_setBinary, StatusResult>(),
    DataBuffer::tupleArgs<"setFixedBinaryFromBase64", QORDataBuffer_setFixedBinaryFromBase64, StatusResult>(),
    DataBuffer::tupleArgs<"setFixedBinary", QORDataBuffer_setFixedBinary, StatusResult>(),
    DataBuffer::tupleArgs<"setBinaryFromBase64", QORDataBuffer_setBinaryFromBase64, StatusResult>(),
    DataBuffer::tupleArgs<"setDouble", QORDataBuffer_setDouble, StatusResult>(),
    DataBuffer::tupleArgs<"setInt32", QORDataBuffer_setInt32, StatusResult>(),
    DataBuffer::tupleArgs<"setInt64", QORDataBuffer_setInt64, StatusResult>(),
    DataBuffer::tupleArgs<"setInt64FromString", QORDataBuffer_setInt64FromString, StatusResult>(),
    DataBuffer::tupleArgs<"send", QORDataBuffer_send, StatusResult>(),
    Common::getLastErrorMessage<QORDataBuffer_getLastErrorMessage>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject dataBufferType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORDataBuffer",
    .doc = "::QORDataBuffer",
    .methods = dataBufferMethods,
    .init = DataBuffer::clientConstructor<QORDataBuffer_new>,
    .dealloc = DataBuffer::deallocator<QORDataBuffer_destroy>,
});
