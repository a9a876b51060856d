// What every reader of the server's replies does with their log messages:
// the rewrite of parameter indexes for zero-indexed callers, and printing.
#pragma once

#include "qor/object.h"

struct QORConnection;

// Lowers the bracketed parameter indexes of every log message of a reply
// whose status code marks a parameter error; other replies stay as they are.
void QORResponse_zeroIndexMessages(const QORDecodedResponse* reply, ZRLocale* locale);

// Prints every log message of the reply, in order, through the connection's
// journal when its option "print_messages" is on.  A null reply prints
// nothing.  The option lookup clears the connection's error text, so a
// caller prints before it reports a failure.
void printReplyLogMessages(QORConnection* connection, const QORDecodedResponse* reply);
