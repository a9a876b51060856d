// QORMessage: one message the server sent on a connection, as the client
// transport received it.  It can be decoded into a response or a request.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;

// Shares the connection's journal, kernel, locale and option string, so it
// must not outlive the connection.
struct QORMessage : QORObjectHeader {
    ZRPobConnection* transport;  // decodes the message
    ZRPobMessage* info;          // the received record, in the message's pool
};

const char* QORMessage_getTag(QORMessage* message);
const char* QORMessage_getType(QORMessage* message);
uint32_t QORMessage_getFlags(QORMessage* message);
void QORMessage_destroy(QORMessage* message);
const char* QORMessage_getLastErrorMessage(QORMessage* message);
