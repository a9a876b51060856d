// QORResponse: a decoded response of the server with its log messages,
// update flags, disposition, performance figures and results.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;
struct QORMessage;
struct QORValue;

// Shares the journal, locale and option string of the message's connection;
// the decoded record lives in the response's own pool.
struct QORResponse : QORObjectHeader {
    ZRPobConnection* transport;
    QORDecodedResponse* decoded;
    int32_t resultCursor;       // index of the next result
    int32_t messageCursor;      // index of the next log message
    int32_t updateFlagCursor;   // bit from which the next set update flag is looked for
};

QORResponse* QORMessage_toResponse(QORMessage* message, QORConnection* connection);
void QORResponse_destroy(QORResponse* response);
const char* QORResponse_getLastErrorMessage(QORResponse* response);

uint32_t QORResponse_getNMessages(QORResponse* response);
const char* QORResponse_getNextMessage(QORResponse* response);
const char* QORResponse_getMessageLevel(QORResponse* response);

uint32_t QORResponse_getNUpdateFlags(QORResponse* response);
const char* QORResponse_getNextUpdateFlag(QORResponse* response);

uint32_t QORResponse_getNResults(QORResponse* response);
// The next result; it lives in the response's pool and ends with it.
QORValue* QORResponse_getNextResult(QORResponse* response);

uint32_t QORResponse_hasDisposition(QORResponse* response);
int32_t QORResponse_getDispositionSeverity(QORResponse* response);
const char* QORResponse_getDispositionReason(QORResponse* response);
const char* QORResponse_getDispositionStatus(QORResponse* response);
const char* QORResponse_getDispositionDebug(QORResponse* response);
int32_t QORResponse_getDispositionStatusCode(QORResponse* response);

double QORResponse_getElapsedTime(QORResponse* response);
double QORResponse_getCPUUserTime(QORResponse* response);
double QORResponse_getCPUSystemTime(QORResponse* response);
double QORResponse_getDataMovementTime(QORResponse* response);
int64_t QORResponse_getSystemTotalMemory(QORResponse* response);
int64_t QORResponse_getSystemNodes(QORResponse* response);
int64_t QORResponse_getSystemCores(QORResponse* response);
int64_t QORResponse_getMemory(QORResponse* response);
int64_t QORResponse_getMemoryOS(QORResponse* response);
int64_t QORResponse_getMemorySystem(QORResponse* response);
int64_t QORResponse_getMemoryQuota(QORResponse* response);
int64_t QORResponse_getDataMovementBytes(QORResponse* response);
int64_t QORResponse_getRowsRead(QORResponse* response);
int64_t QORResponse_getRowsWritten(QORResponse* response);
