// The Python type MV_QORMessage over the client's QORMessage: one message
// received from the server, read by its tag, type and flags and decoded into
// a response or a request.  A message from receive() keeps its connection
// alive, since it uses the connection's journal, kernel and transport.
#include "qor/message.h"
#include "qor/request.h"
#include "qor/response.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"
#include "types/message_connection.h"

namespace {

// A message keeps its received record in a pool of its own, which goes with
// it even when its connection was destroyed first.
using Message = binding::WrapperSet<"MV_QORMessage", QORMessage, binding::ClientMemory::ownPool>;
using Common = CommonMethods<Message>;

// Python reads the flags word as an int32 result.
int32_t getFlags(QORMessage* message) { return static_cast<int32_t>(QORMessage_getFlags(message)); }

// A decoded response or request no longer needs its message, but goes on
// using the journal and transport of the message's connection: it keeps that
// connection alive, so that it outlives a destroyed or freed message.
using DecodedObject = binding::OwnedObject<KeepMessageConnection>;

PyMethodDef messageMethods[] = {
    Common::destroy<QORMessage_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    Common::isNULL(),
    Message::noArgs<"getTag", QORMessage_getTag, binding::TextResult>(),
    Message::noArgs<"getType", QORMessage_getType, binding::TextResult>(),
    Message::noArgs<"getFlags", getFlags, binding::Int32Result>(),
    Message::oneArg<"toResponse", QORMessage_toResponse, DecodedObject>(),
    Message::oneArg<"toRequest", QORMessage_toRequest, DecodedObject>(),
    Common::getLastErrorMessage<QORMessage_getLastErrorMessage>(),
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject messageType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORMessage",
    .doc = "::QORMessage",
    .methods = messageMethods,
    .init = Message::plainConstructor,
    .dealloc = Message::deallocator<QORMessage_destroy>,
});
