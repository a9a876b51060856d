// QORMessage: one message the server sent on a connection, as the client
// transport received it.  It can be decoded into a response or a request.
#pragma once

#include <cstdint>

#include "qor/invoke.h"  // invoke leaves the responses that receive collects
#include "qor/object.h"

struct QORConnection;

// Shares the connection's journal, kernel, locale and option string, so it
// must not outlive the connection.
struct QORMessage : QORObjectHeader {
    ZRPobConnection* transport;  // decodes the message
    ZRPobMessage* info;          // the received record, in the message's pool
};

// What the receive worker gets inside the kernel's protected call; it leaves
// the message in `result`.
struct QORReceiveWorkerBlock {
    QORConnection* connection;
    QORMessage* result;
};

// The next message of the action in progress; null at once when nothing is
// pending.  A server's data request is answered here unless data messages
// are enabled.
QORMessage* QORConnection_receive(QORConnection* connection);
ZRStatus QORConnection_receiveWorker(void* argumentBlock);

const char* QORMessage_getTag(QORMessage* message);
const char* QORMessage_getType(QORMessage* message);
uint32_t QORMessage_getFlags(QORMessage* message);
void QORMessage_destroy(QORMessage* message);
const char* QORMessage_getLastErrorMessage(QORMessage* message);
