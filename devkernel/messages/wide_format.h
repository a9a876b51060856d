// The kernel's printf-style formatter, writing UTF-16.
//
// Directives: %d %i (int; with l, ll, z, j or t 64-bit), %u %x %X %o, %c,
// %s and %ls (UTF-16 text), %hs and %Us (UTF-8 text), %g %G %f %F %e %E %a %A,
// %p and %%, with the flags - 0 + space #, a width and a precision (digits
// or *).  A null text prints "(null)".  The precision of a text is the most
// units (UTF-16) or bytes (UTF-8) read from it, so a text of known length
// need not be terminated.  Anything else is copied as it stands, %n included.
//
// Every entry here works on a va_copy of the arguments and leaves the
// caller's va_list unread, so a caller may format the same arguments again,
// as the grow-and-retry protocol asks.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "kernel/zr_abi.h"

namespace zrdev {

// The text of `format` (formatUnits 0: up to its NUL) with the arguments.
std::u16string formatWideText(const char16_t* format, uint64_t formatUnits, va_list args);
std::u16string formatWideTextArgs(const char16_t* format, ...);

// The grow-and-retry protocol: ZR_OK with the length when the text fits
// into `capacity` units (a NUL follows when there is room for it), else
// ZR_RETRY_LARGER with the length it needs, which as the next capacity fits.
ZRStatus copyWideText(const std::u16string& text, char16_t* buffer, uint64_t capacity, uint64_t* length);

ZRStatus formatWide(const char16_t* format, uint64_t formatUnits, char16_t* buffer, uint64_t capacity,
                    uint64_t* length, va_list args);

// ZRHndl entry 231.
ZRStatus formatWideEntry(ZRHndl* kernel, ZRFormatContext* context, const char16_t* format,
                         uint64_t formatUnits, char16_t* buffer, uint64_t capacityUnits,
                         int64_t* neededUnits, int32_t reserved, va_list args);

}  // namespace zrdev
