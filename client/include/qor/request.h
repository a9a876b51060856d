// QORRequest: a request the server sent to the client, decoded.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;
struct QORMessage;
struct QORValueList;

// Shares the journal, locale and option string of the message's connection;
// the decoded record lives in the request's own pool.
struct QORRequest : QORObjectHeader {
    ZRPobConnection* transport;
    QORDecodedRequest* decoded;
};

// The connection is accepted and not used.
QORRequest* QORMessage_toRequest(QORMessage* message, QORConnection* connection);

const char* QORRequest_getActionName(QORRequest* request);
uint32_t QORRequest_getNParameters(QORRequest* request);
// A new list of as many nil items as the request has parameters, owned by
// the caller.
QORValueList* QORRequest_getParameters(QORRequest* request);
void QORRequest_destroy(QORRequest* request);
const char* QORRequest_getLastErrorMessage(QORRequest* request);
