// Kernel messages and small texts formatted into a caller's narrow buffer.
// Formatting happens in UTF-16 inside the kernel; the result is narrowed
// with the kernel's UTF-16-to-narrow transcoder.  The calling thread is
// attached to the kernel.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kernel/zr_abi.h"

// Formats the message of `code` with its arguments into `buffer` (at most
// `size` bytes, no NUL written) and stores the bytes written in *length
// (0 on failure).  ZR_OUTPUT_FULL: the text was cut where the buffer ends;
// ZR_CONVERSION_LOSS: characters the narrow encoding cannot hold were not
// converted.  Both keep the text.
ZRStatus formatKernelMessage(ZRJournal* journal, uint32_t code, char* buffer, uint64_t size,
                             uint64_t* length, ...);
ZRStatus formatKernelMessageV(ZRJournal* journal, uint32_t code, char* buffer, uint64_t size,
                              uint64_t* length, va_list arguments);

// Formats with a UTF-16 printf-style format (length 0: NUL-terminated) into
// `buffer`, NUL-terminated within `capacity` bytes.
ZRStatus formatWideToBuffer(ZRLocale* locale, const char16_t* format, uint64_t formatUnits,
                            char* buffer, uint64_t capacity, uint64_t* length, ...);
ZRStatus formatWideToBufferV(ZRLocale* locale, const char16_t* format, uint64_t formatUnits,
                             char* buffer, uint64_t capacity, uint64_t* length, va_list arguments);

// The kernel's wide formatter, through the locale's kernel table when a
// locale is given, else through the installed one.
ZRStatus formatWideWithKernel(ZRLocale* locale, const char16_t* format, uint64_t formatUnits,
                              char16_t* buffer, uint64_t capacityUnits, int64_t* neededUnits,
                              va_list arguments);
