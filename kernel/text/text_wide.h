// Routines on UTF-16 units and single code points, and small accessors that
// pick kernel objects out of the kernel table.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// 1 when the unit is a decimal digit.
int32_t wideCharHasClass(char16_t unit);
// 1 when the unit is white space.
int32_t isInRangeTable(char16_t unit);
void wideToLower(char16_t* units, uint64_t count);

ZRStatus utf8DecodeCodePoint(const char* bytes, uint64_t available, uint32_t* codePoint,
                             uint64_t* length);
ZRStatus utf8EncodeCodePoint(uint32_t codePoint, char* buffer, uint64_t capacity, uint64_t* length);

int64_t findWideSubstring(const char16_t* text, uint64_t length, const char16_t* pattern,
                          uint64_t patternLength);

ZRStatus parseIntWithDefaultLocale(const char16_t* text, uint64_t length, int32_t flag,
                                   uint64_t* consumed, int32_t* value);

ZRTranscoder* getNarrowTranscoder(ZRHndl* table);
ZRTranscoder* getWideTranscoder(ZRHndl* table);

// `service` may be null or the kernel table itself: the kernel's own wait
// service is used then.
ZRStatus waitForAnyHandle(void* service, int32_t count, ZREvent** handles, int32_t reserved,
                          uint8_t flags, int32_t timeoutMs);
