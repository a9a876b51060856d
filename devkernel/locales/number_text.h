// Decimal integers in text, as the locales parse and write them.  The same
// rules hold for narrow and UTF-16 text: leading blanks are skipped, a sign
// may come first, and the digits run to the first unit that is not one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrdev {

struct ParsedInteger {
    bool ok;
    int64_t value;      // 0 when not ok
    size_t consumed;    // units taken, blanks and sign included; 0 when not ok
};

// Fails when there is no digit, when the value lies outside [lowest,
// highest], or, with `whole`, when anything but blanks follows the digits.
ParsedInteger parseDecimal(const char* text, size_t length, bool whole, int64_t lowest, int64_t highest);
ParsedInteger parseDecimal(const char16_t* text, size_t length, bool whole, int64_t lowest,
                           int64_t highest);

// The value in decimal with at least minDigits digits (zero-padded).
std::string decimalText(int64_t value, int32_t minDigits);

}  // namespace zrdev
