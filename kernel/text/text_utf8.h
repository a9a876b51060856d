// Routines on narrow, NUL-terminated byte strings (UTF-8 in practice).
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

uint64_t strlenNullSafe(const char* text);
uint64_t wcslenNullSafe(const char16_t* text);

// The sequence length that the lead byte announces (1 to 6).
uint64_t utf8SequenceLength(const char* lead);

// The length of the text cut back to its last complete character.
uint64_t utf8CompleteLength(const char* text);
uint64_t utf8CompleteLengthN(const char* text, uint64_t length);

// The longest prefix of at most `limit` of the text's `length` bytes that
// does not end inside a character.  A text that is not UTF-8 at the cut (a
// run of continuation bytes longer than any character) is cut at the limit.
uint64_t utf8CutAtCharacter(const char* text, uint64_t length, uint64_t limit);

// The length without trailing blanks; the module uses mode 0 (only 0x20).
uint64_t trimTrailingBlanks(const char* text, uint64_t length, int32_t mode);

int64_t findByte(const char* buffer, uint64_t length, char byte);
int64_t findSubstring(const char* text, uint64_t length, const char* pattern, uint64_t patternLength);

// -2/2: different; -1/1: different only in case (or trailing blanks); 0: equal.
int32_t utf8CompareNoCase(const char* a, uint64_t lengthA, const char* b, uint64_t lengthB);
// 1 when equal without regard to case, else 0.
int32_t utf8CompareNoCaseN(const char* a, uint64_t lengthA, const char* b, uint64_t lengthB);

int32_t allBytesEqual(uint8_t value, const void* buffer, uint64_t count);
int32_t allUnitsEqual(char16_t value, const char16_t* buffer, uint64_t count);

// Forwards to the locale's own number services.
ZRStatus localeFormatNumber(ZRLocale* locale, int64_t value, int32_t minDigits, int32_t leftAlign,
                            uint32_t flags, char* buffer, uint64_t capacity, uint64_t* written);
ZRStatus localeParseInt64(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags,
                          int64_t* value, const char** end);
ZRStatus localeParseNumber(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags,
                           int64_t* value, uint64_t* consumed);
