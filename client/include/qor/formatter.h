// QORFormatter: numbers and strings turned into text with the named formats
// of the kernel's format service.  Every text a format operation returns is a
// NUL-terminated UTF-8 block of the formatter's pool that the caller gives
// back with QORFormatter_releaseText; what is not given back goes with the
// pool.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORFormatter : QORObjectHeader {
    QORError* ownError;             // made because the caller gave none; ends with the formatter
    ZRExtension* formatExtension;   // "zroxab"
    ZRPelvir* stringExtension;      // "zrpelvir"
};

QORFormatter* QORFormatter_new(const char* soptions, QORError* error);
QORFormatter* QORFormatter_newNoError(const char* soptions);
void QORFormatter_destroy(QORFormatter* formatter);
const char* QORFormatter_getLastErrorMessage(QORFormatter* formatter);

// A null or empty format takes "BEST12." for doubles, "BEST8." for integers
// and "$." for strings; `width` counts only when the format names none.
char* QORFormatter_formatDouble(QORFormatter* formatter, double value, const char* format, int32_t width);
char* QORFormatter_formatInt32(QORFormatter* formatter, int32_t value, const char* format, int32_t width);
char* QORFormatter_formatInt64(QORFormatter* formatter, int64_t value, const char* format, int32_t width);
// Only checks that the format exists: the value comes back without its
// trailing blanks.
char* QORFormatter_formatString(QORFormatter* formatter, const char* value, const char* format, int32_t width);

// Gives a text of the format operations back to the kernel; null is ignored.
void QORFormatter_releaseText(char* text);
