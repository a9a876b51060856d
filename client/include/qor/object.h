// The header that every client object begins with, and the operations that
// serve all classes through it.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

constexpr uint64_t QOR_ERROR_TEXT_BYTES = 200;
// Room for the text itself; the last byte is always the terminator.
constexpr uint64_t QOR_ERROR_TEXT_CAPACITY = QOR_ERROR_TEXT_BYTES - 1;

struct QORObjectHeader {
    const char* typeTag;      // stored last by a constructor: a failed one never carries it
    ZRPool* pool;             // holds the object and everything it keeps
    ZRJournal* journal;
    ZRHndl* kernel;           // kept by the connection, the message and the event watcher
    uint32_t destroyed;
    char errorText[QOR_ERROR_TEXT_BYTES];
    char* soptions;           // copied without trailing blanks; null when none
    ZRLocale* locale;
    ZRIODevice* ioDevice;
};

// The error object: the header and nothing else.  It receives the failure
// texts of the constructors it is handed to.
struct QORError : QORObjectHeader {};

// The option-string tokenizer: gives the position after the next pair, or
// null when no pair is left.  Keys and values point into `text`.
const char* QORObject_nextSOptionPair(const char* text, const char** key, uint32_t* keyLength,
                                      const char** value, uint32_t* valueLength);

const char* QORObject_getTypeName(const QORObjectHeader* object);
const char* QORObject_getSOptions(const QORObjectHeader* object);
int32_t QORObject_isNULL(QORObjectHeader* object);

QORError* QORError_new(const char* soptions);
void QORError_destroy(QORError* error);
const char* QORError_getLastErrorMessage(QORError* error);

// The text every getLastErrorMessage gives for a null object.
constexpr const char* QOR_DESTROYED_TEXT = "Object has already been destroyed";

// The text that identifies this build of the module (ZRVersion()).
char* QORClient_getZRVersion();
