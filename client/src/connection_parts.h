// The steps of making and ending a connection that several files share.
#pragma once

#include <cstdint>

#include "qor/connection.h"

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
