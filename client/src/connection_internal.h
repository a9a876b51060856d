// The connection's private parts: the steps of making and ending a
// connection, of sending an action and reading its replies, of receiving and
// of uploading that its sources share.
#pragma once

#include <cstdint>

#include "qor/connection.h"

// --- making and ending a connection ---------------------------------------------

// What QORConnection_new hands to the connect worker inside the kernel's
// protected call; the worker leaves the new connection in `result`.
struct QORConnectWorkerBlock {
    const char* hostname;
    uint32_t port;
    const char* username;
    const char* password;
    const char* soptions;
    ZRHndl* kernel;
    ZRJournal* journal;
    ZRIODevice* ioDevice;
    ZRLocale* locale;
    QORError* error;
    QORConnection* result;
};

ZRStatus QORConnection_connectWorker(void* argumentBlock);

namespace qorclient {

// The constructor behind QORConnection_new, _newNoError and _copy: with a
// null `error` it makes its own error object and prints its text.
QORConnection* constructConnection(const char* hostname, uint32_t port, const char* username,
                                   const char* password, const char* soptions, QORError* error);

// The password as the connection keeps it (step 4 of the worker): 0, or the
// code already reported into `error`.
ZRStatus keepPassword(QORConnection* connection, const char* password, QORError* error);

// Cuts a kept authinfo password into its entries: 0 or ZR_NO_MEMORY (no text).
ZRStatus cutAuthinfo(QORConnection* connection);

// Cuts the host string into at most QOR_MAX_HOSTS names copied into the
// connection's pool; names beyond that are ignored.  0 or ZR_NO_MEMORY,
// already reported into `error`.  The copies go back with releaseHostNames.
ZRStatus cutHostList(QORConnection* connection, QORError* error, const char** hosts, uint32_t* count);
void releaseHostNames(ZRHndl* kernel, const char** hosts, uint32_t count);

// Copies the default option entries into the connection; false when a
// string value could not be copied.
bool installDefaultOptions(QORConnection* connection);

// The built-in options by their place in the connection's table.
enum class BuiltInOption : uint32_t { PrintMessages = 0, TraceActions = 1, TraceUiActions = 2 };

// Whether a built-in boolean option is on, as QORConnection_getBooleanOption
// tells it (the error text is cleared first), without looking the name up:
// the client reads these on every invoke and every reply.
bool builtInOptionIsOn(QORConnection* connection, BuiltInOption option);

// Parses a 64-bit number with the locale, or with the kernel's default
// locale when the connection has none (a "locale" option the kernel does
// not know leaves it without one).
ZRStatus parseInt64WithLocale(ZRHndl* kernel, ZRLocale* locale, const char* text, uint64_t length,
                              uint32_t flags, int64_t* value);

// Disconnects a connected transport as close() does: clears the error text,
// attaches, disconnects; 0x89fff81a when that fails, 0x89fff83f (and a
// RuntimeError) when the thread cannot be attached.
uint32_t disconnectTransport(QORConnection* connection);

// Overwrites a string-service string's bytes before it is released, unless
// they are those of `keep`.
void wipeStringBytes(ZRString* string, const char* keep);

// True while the connection has a transport and the transport is connected.
inline bool transportConnected(const QORConnection* connection) {
    ZRPobConnection* transport = connection->transport;
    return transport != nullptr && transport->isConnected(transport) != 0;
}

}  // namespace qorclient

// --- sending an action ------------------------------------------------------------

// What the invoke worker gets inside the kernel's protected call.
struct QORInvokeWorkerBlock {
    QORConnection* connection;
    const char* action;
    QORValueList* parameters;
    ZRStatus status;
};

ZRStatus QORConnection_invokeWorker(void* argumentBlock);

namespace qorclient {

// Reads and drops the replies an earlier action left pending, up to the one
// that ends it, so that a new action's exchange starts in step: 0, or the
// code to report.  Every call that sends an action runs it first.  The
// dropped replies are read into `pool`, which is reset at the end and so is
// to hold nothing of the caller's yet.
ZRStatus drainPendingReplies(QORConnection* connection, ZRPool* pool);

}  // namespace qorclient

void QORConnection_traceAction(QORConnection* connection, const char* action, QORValueList* parameters);
void QORConnection_traceValue(QORConnection* connection, QORValueRecord* item, uint32_t keyWidth,
                              const char* prefix);
// Decimal digits of a non-negative number: 1 for 0 to 9, 2 for 10 to 99, ...
uint32_t QORConnection_countDigits(int64_t number);

namespace qorclient {

// Lowers every number written between "[" and "]" by one, in place; a field
// that loses a digit is closed up by one byte.
void renumberBracketedIndexes(char* text, ZRLocale* locale);

// Whether a reply's log messages carry parameter indexes that a zero-indexed
// caller wants renumbered: a disposition status code in 2720000..2729999.
bool carriesParameterIndexes(const QORDecodedResponse* reply);

}  // namespace qorclient

// What every reader of the server's replies does with their log messages:
// the rewrite of parameter indexes for zero-indexed callers, and printing.

// Lowers the bracketed parameter indexes of every log message of a reply
// whose status code marks a parameter error; other replies stay as they are.
void QORResponse_zeroIndexMessages(const QORDecodedResponse* reply, ZRLocale* locale);

namespace qorclient {

// Prints every log message of the reply, in order, through the connection's
// journal when its option "print_messages" is on.  A null reply prints
// nothing.  The option lookup clears the connection's error text, so a
// caller prints before it reports a failure.
void printReplyLogMessages(QORConnection* connection, const QORDecodedResponse* reply);

}  // namespace qorclient

// --- receiving ----------------------------------------------------------------------

// What the receive worker gets inside the kernel's protected call; it leaves
// the message in `result`.
struct QORReceiveWorkerBlock {
    QORConnection* connection;
    QORMessage* result;
};

ZRStatus QORConnection_receiveWorker(void* argumentBlock);

namespace qorclient {

// Answers a data request of the server with an empty data answer that ends
// the data: 0; 0x89fff803 when the empty answer cannot be made; 0x89fff813
// when it cannot be sent (also when the connection is gone).  The failure's
// text is in the connection's error text.
ZRStatus answerDataRequest(QORConnection* connection);

// Whether a received message is the last reply of its action, told from its
// bytes without decoding it.  Receive needs to know at once, whether or not
// the caller ever decodes the message: once the last reply is read nothing
// more of the action will come, and a read for more would wait for ever.
//
// True for a response message (type 0 or 3) whose encoded qor.Response
// carries a disposition (field 1).  Only the top level of the message is
// walked, each field stepped over by its length; bytes that are no
// well-formed message at that level, which the transport could not decode
// either, count as no disposition.
bool responseCarriesDisposition(const ZRPobMessage* message);

}  // namespace qorclient

// --- uploading ----------------------------------------------------------------------

// What the upload worker gets inside the kernel's protected call; it leaves
// the server's final reply in `response`.
struct QORUploadWorkerBlock {
    QORConnection* connection;
    const char* fileName;
    QORValueList* parameters;
    QORResponse* response;
};
static_assert(sizeof(QORUploadWorkerBlock) == 32);

// What the message callback sees while the upload waits for the server's
// next request: the last reply it decoded during that wait.
struct QORUploadContext {
    QORConnection* connection;
    QORDecodedResponse* lastResponse;
};

ZRStatus QORConnection_uploadWorker(void* argumentBlock);
ZRStatus QORConnection_uploadMessageCallback(ZRPobConnection* transport, ZRPool* pool, ZRPobMessage* message,
                                             void* context);
