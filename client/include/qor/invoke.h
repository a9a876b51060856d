// Sending an action, its trace, and the rewrite of parameter indexes in the
// server's log messages for callers that count parameters from zero.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;
struct QORValueList;

// What the invoke worker gets inside the kernel's protected call.
struct QORInvokeWorkerBlock {
    QORConnection* connection;
    const char* action;
    QORValueList* parameters;
    ZRStatus status;
};

ZRStatus QORConnection_invoke(QORConnection* connection, const char* action, QORValueList* parameters);
ZRStatus QORConnection_invokeWorker(void* argumentBlock);

void QORConnection_traceAction(QORConnection* connection, const char* action, QORValueList* parameters);
void QORConnection_traceValue(QORConnection* connection, QORValueRecord* item, uint32_t keyWidth,
                              const char* prefix);
// Decimal digits of a non-negative number: 1 for 0 to 9, 2 for 10 to 99, ...
uint32_t QORConnection_countDigits(int64_t number);

// Lowers every number written between "[" and "]" by one, in place; a field
// that loses a digit is closed up by one byte.
void renumberBracketedIndexes(char* text, ZRLocale* locale);

// Whether a reply's log messages carry parameter indexes that a zero-indexed
// caller wants renumbered: a disposition status code in 2720000..2729999.
bool carriesParameterIndexes(const QORDecodedResponse* reply);
