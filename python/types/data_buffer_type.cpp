// The Python type MV_QORDataBuffer over the client's QORDataBuffer: records
// filled field by field and sent as the answer to a data request.  Every
// setter and send give the client's status; its text stays in
// getLastErrorMessage().
#include "qor/data_buffer.h"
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
using binding::TextData;

// A length past the data a str or None brought is cut to that data: the
// client never reads beyond what the caller gave.  A negative length goes
// through, for the client to refuse.
int64_t lengthWithin(TextData data, int64_t length) {
    if (length < 0 || static_cast<uint64_t>(length) <= data.available) return length;
    return static_cast<int64_t>(data.available);
}

ZRStatus setBinary(QORDataBuffer* buffer, int64_t row, int64_t offset, TextData data, int64_t length) {
    return QORDataBuffer_setBinary(buffer, row, offset, data.data, lengthWithin(data, length));
}

ZRStatus setFixedBinary(QORDataBuffer* buffer, int64_t row, int64_t offset, TextData data, int64_t length,
                        int64_t width) {
    return QORDataBuffer_setFixedBinary(buffer, row, offset, data.data, lengthWithin(data, length), width);
}

PyMethodDef dataBufferMethods[] = {
    Common::destroy<QORDataBuffer_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    DataBuffer::tupleArgs<"setString", QORDataBuffer_setString, StatusResult>(),
    DataBuffer::tupleArgs<"setFixedString", QORDataBuffer_setFixedString, StatusResult>(),
    DataBuffer::tupleArgs<"setBinary", setBinary, StatusResult>(),
    DataBuffer::tupleArgs<"setFixedBinaryFromBase64", QORDataBuffer_setFixedBinaryFromBase64, StatusResult>(),
    DataBuffer::tupleArgs<"setFixedBinary", setFixedBinary, StatusResult>(),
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
