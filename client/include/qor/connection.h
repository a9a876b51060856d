// QORConnection: one connection to a Qor server over the kernel's client
// transport, with its per-connection options, the actions it sends, the
// messages it receives and the files it uploads.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;
struct QORMessage;
struct QORResponse;
struct QORValueList;
struct QORWatcherSlotTie;

// Option type codes; their names are QOR_OPTION_TYPE_NAMES[code].
enum QOROptionType : uint32_t {
    QOR_OPTION_NONE = 0,
    QOR_OPTION_BOOLEAN = 1,
    QOR_OPTION_INT32 = 2,
    QOR_OPTION_INT64 = 3,
    QOR_OPTION_DOUBLE = 4,
    QOR_OPTION_STRING = 5,
};

union QORConnectionOptionValue {
    uint32_t u32;   // boolean (0 or 1) and int32
    int64_t i64;
    double d;
    char* text;     // a copy in the connection's pool
    uint64_t bits;
};
static_assert(sizeof(QORConnectionOptionValue) == 8);

// Called after a boolean option was set; its status is the setter's result.
using QORConnectionOptionCallback = uint32_t (*)(QORConnection* connection, uint32_t index);

struct QORConnectionOption {
    const char* name;
    uint32_t type;
    QORConnectionOptionValue value;
    QORConnectionOptionCallback callback;
};

constexpr uint32_t QOR_CONNECTION_OPTION_COUNT = 3;

struct QORConnection : QORObjectHeader {
    char* hostname;                 // one or more names separated by blanks; null when empty
    uint32_t port;
    char* username;                 // null when none or empty
    char* password;                 // as kept: copied, or the password service's replacement
    char* session;                  // the "session" option, after connecting the transport's id
    ZRPobExtension* transportExtension;
    ZRPobConnection* transport;
    ZRPelvir* stringExtension;
    ZRHasmet* passwordExtension;    // loaded only when a password is given
    ZREvent* responseEvent;
    uint32_t hasPendingResponses;   // from a sent action until its reply with the disposition is read
    uint32_t dataMessagesEnabled;
    uint32_t zeroIndexedParameters;
    QORConnectionOption options[QOR_CONNECTION_OPTION_COUNT];
    char** authinfo;                // the entries of an authinfo password; null when none
    uint32_t authinfoCount;
    ZRExtension* tableExtension;
    ZRExtension* zronruExtension;
    ZRExtension* zrufiExtension;
    QORWatcherSlotTie* watcherSlots;  // the slots of event watchers it sits in (qor/watcher.h)
};

// --- creation, copy and destroy ----------------------------------------------

QORConnection* QORConnection_new(const char* hostname, uint32_t port, const char* username,
                                 const char* password, const char* soptions, QORError* error);
QORConnection* QORConnection_newNoError(const char* hostname, uint32_t port, const char* username,
                                        const char* password, const char* soptions);
QORConnection* QORConnection_copy(QORConnection* connection);
void QORConnection_destroy(QORConnection* connection);

// As QORConnection_destroy; true once the connection is gone, also when a
// Python exception was raised on the way (the disconnect could not attach),
// false when nothing was destroyed.
bool destroyConnectionObject(QORConnection* connection);

// --- options -------------------------------------------------------------------

const char* QORConnection_getOptionType(QORConnection* connection, const char* name);
uint32_t QORConnection_setBooleanOption(QORConnection* connection, const char* name, int32_t value);
int32_t QORConnection_getBooleanOption(QORConnection* connection, const char* name);
uint32_t QORConnection_setInt32Option(QORConnection* connection, const char* name, int32_t value);
int32_t QORConnection_getInt32Option(QORConnection* connection, const char* name);
uint32_t QORConnection_setInt64Option(QORConnection* connection, const char* name, int64_t value);
uint32_t QORConnection_setInt64OptionFromString(QORConnection* connection, const char* name,
                                                const char* text);
int64_t QORConnection_getInt64Option(QORConnection* connection, const char* name);
uint32_t QORConnection_setDoubleOption(QORConnection* connection, const char* name, double value);
double QORConnection_getDoubleOption(QORConnection* connection, const char* name);
uint32_t QORConnection_setStringOption(QORConnection* connection, const char* name, const char* text);
const char* QORConnection_getStringOption(QORConnection* connection, const char* name);

// --- accessors and commands ------------------------------------------------------

uint32_t QORConnection_isConnected(QORConnection* connection);
uint32_t QORConnection_hasPendingResponses(QORConnection* connection);
const char* QORConnection_getUsername(QORConnection* connection);
const char* QORConnection_getHostname(QORConnection* connection);
const char* QORConnection_getSession(QORConnection* connection);
int32_t QORConnection_getPort(QORConnection* connection);
void QORConnection_setZeroIndexedParameters(QORConnection* connection);
uint32_t QORConnection_enableDataMessages(QORConnection* connection);
uint32_t QORConnection_disableDataMessages(QORConnection* connection);
uint32_t QORConnection_close(QORConnection* connection);
uint32_t QORConnection_stopAction(QORConnection* connection);
const char* QORConnection_getLastErrorMessage(QORConnection* connection);

// --- actions ------------------------------------------------------------------

// Sends an action; its replies come through QORConnection_receive.  The
// parameter list is lent for the call only.
ZRStatus QORConnection_invoke(QORConnection* connection, const char* action, QORValueList* parameters);

// The next message of the action in progress; null at once when nothing is
// pending.  A server's data request is answered here unless data messages
// are enabled.
QORMessage* QORConnection_receive(QORConnection* connection);

// Uploads a file through the server action "zrhulmec.upload": the server
// asks for the file piece by piece and the client answers each request with
// the next piece, read through the kernel's file input.  Gives the response,
// owned by the caller (QORResponse_destroy), or null with the reason in the
// connection's error text.
QORResponse* QORConnection_upload(QORConnection* connection, const char* fileName, QORValueList* parameters);

// --- secrets --------------------------------------------------------------------

// Overwrites `length` bytes of a secret with blanks in a way the compiler
// may not drop, even when the memory is given back right after.
void overwriteWithBlanks(char* text, uint64_t length);
