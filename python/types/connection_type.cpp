// The Python type MV_QORConnection over the client's QORConnection: one
// connection to a Qor server.  Its methods are entries of the table below
// (see runtime/wrappers.h); the constructor, destroy() and wraptext are
// written by hand (types/connection_handwritten.h).
#include "qor/connection.h"
#include "qor/message.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/connection_handwritten.h"

namespace {

using Connection = binding::WrapperSet<"MV_QORConnection", QORConnection>;
using binding::DoubleResult;
using binding::Int32Result;
using binding::Int64Result;
using binding::NoResult;
using binding::StatusResult;
using binding::TextResult;

// Python reads these flags as int32 results.
int32_t isConnected(QORConnection* connection) {
    return static_cast<int32_t>(QORConnection_isConnected(connection));
}

int32_t hasPendingResponses(QORConnection* connection) {
    return static_cast<int32_t>(QORConnection_hasPendingResponses(connection));
}

PyMethodDef connectionMethods[] = {
    Connection::noArgs<"getTypeName", QORObject_getTypeName, TextResult>(),
    Connection::noArgs<"getSOptions", QORObject_getSOptions, TextResult>(),
    {"destroy", destroyConnection, METH_NOARGS, nullptr},
    Connection::noArgs<"isNULL", QORObject_isNULL, Int32Result>(),
    Connection::noArgs<"isConnected", isConnected, Int32Result>(),
    Connection::noArgs<"hasPendingResponses", hasPendingResponses, Int32Result>(),
    Connection::noArgs<"setZeroIndexedParameters", QORConnection_setZeroIndexedParameters, NoResult>(),
    // A copy is connected on its own and holds nothing of its source.
    Connection::noArgs<"copy", QORConnection_copy, binding::OwnedObject<>>(),
    Connection::noArgs<"getHostname", QORConnection_getHostname, TextResult>(),
    Connection::noArgs<"getUsername", QORConnection_getUsername, TextResult>(),
    Connection::noArgs<"getPort", QORConnection_getPort, Int32Result>(),
    Connection::noArgs<"getSession", QORConnection_getSession, TextResult>(),
    // A message shares the connection's journal, kernel and transport: it
    // keeps the connection alive.
    Connection::noArgs<"receive", QORConnection_receive, binding::OwnedObject<binding::KeepSelf>>(),
    Connection::noArgs<"close", QORConnection_close, StatusResult>(),
    // The parameter list is lent for the call only.
    Connection::tupleArgs<"invoke", QORConnection_invoke, StatusResult>(),
    // The response shares the connection's journal, locale and transport:
    // it keeps the connection alive.
    Connection::tupleArgs<"upload", QORConnection_upload, binding::OwnedObject<binding::KeepSelf>>(),
    Connection::noArgs<"stopAction", QORConnection_stopAction, StatusResult>(),
    Connection::oneArg<"getOptionType", QORConnection_getOptionType, TextResult>(),
    Connection::tupleArgs<"setBooleanOption", QORConnection_setBooleanOption, StatusResult>(),
    Connection::oneArg<"getBooleanOption", QORConnection_getBooleanOption, Int32Result>(),
    Connection::tupleArgs<"setInt32Option", QORConnection_setInt32Option, StatusResult>(),
    Connection::oneArg<"getInt32Option", QORConnection_getInt32Option, Int32Result>(),
    Connection::tupleArgs<"setInt64Option", QORConnection_setInt64Option, StatusResult>(),
    Connection::tupleArgs<"setInt64OptionFromString", QORConnection_setInt64OptionFromString, StatusResult>(),
    Connection::oneArg<"getInt64Option", QORConnection_getInt64Option, Int64Result>(),
    Connection::tupleArgs<"setStringOption", QORConnection_setStringOption, StatusResult>(),
    Connection::oneArg<"getStringOption", QORConnection_getStringOption, TextResult>(),
    Connection::tupleArgs<"setDoubleOption", QORConnection_setDoubleOption, StatusResult>(),
    Connection::oneArg<"getDoubleOption", QORConnection_getDoubleOption, DoubleResult>(),
    Connection::noArgs<"enableDataMessages", QORConnection_enableDataMessages, StatusResult>(),
    Connection::noArgs<"disableDataMessages", QORConnection_disableDataMessages, StatusResult>(),
    Connection::noArgs<"getLastErrorMessage", QORConnection_getLastErrorMessage, TextResult>(),
    {"wraptext", wrapText, METH_VARARGS, nullptr},
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject connectionType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORConnection",
    .doc = "::QORConnection",
    .methods = connectionMethods,
    .init = newConnection,
    .dealloc = Connection::deallocator<QORConnection_destroy>,
});
