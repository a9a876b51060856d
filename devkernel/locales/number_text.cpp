/*
 * Reads and writes signed decimal integers in plain ASCII digits for the locales. parse serves
 * both the byte and UTF-16 entries. It skips leading blanks, takes one optional sign and at least
 * one digit, and checks the result against the caller's range. When the whole text is required,
 * only blanks may follow.
 */
#include "devkernel/locales/number_text.h"

#include <limits>

namespace zrdev {
namespace {

bool isBlank(uint32_t unit) { return unit == ' ' || (unit >= 0x09 && unit <= 0x0D); }

template <typename Unit>
ParsedInteger parse(const Unit* text, size_t length, bool whole, int64_t lowest, int64_t highest) {
    constexpr ParsedInteger failed{false, 0, 0};
    if (text == nullptr) return failed;
    size_t at = 0;
    while (at < length && isBlank(static_cast<uint32_t>(text[at]))) ++at;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    size_t firstDigit = at;
    // Accumulate as a negative number so that the lowest 64-bit value fits.
    int64_t value = 0;
    constexpr int64_t floor = std::numeric_limits<int64_t>::min();
    while (at < length && text[at] >= '0' && text[at] <= '9') {
        int digit = static_cast<int>(text[at] - '0');
        // Truncation toward zero makes (floor + digit) / 10 the smallest value that can still take
        // this digit without passing the 64-bit minimum.
        if (value < (floor + digit) / 10) return failed;
        value = value * 10 - digit;
        ++at;
    }
    if (at == firstDigit) return failed;
    if (!negative) {
        // Only a minus sign may reach the 64-bit minimum; unsigned 9223372036854775808 fails.
        if (value == floor) return failed;
        value = -value;
    }
    if (value < lowest || value > highest) return failed;
    // Trailing blanks are not counted: "  -42 " read whole gives -42 with 5 units consumed.
    size_t consumed = at;
    if (whole) {
        while (at < length && isBlank(static_cast<uint32_t>(text[at]))) ++at;
        if (at != length) return failed;
    }
    return {true, value, consumed};
}

}  // namespace

ParsedInteger parseDecimal(const char* text, size_t length, bool whole, int64_t lowest, int64_t highest) {
    return parse(text, length, whole, lowest, highest);
}

ParsedInteger parseDecimal(const char16_t* text, size_t length, bool whole, int64_t lowest,
                           int64_t highest) {
    return parse(text, length, whole, lowest, highest);
}

std::string decimalText(int64_t value, int32_t minDigits) {
    // Unsigned negation keeps the lowest 64-bit value representable.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // minDigits counts digits only, and the sign goes before the padding, so -5 with 3 becomes
    // "-005".
    if (minDigits > 0 && digits.size() < static_cast<size_t>(minDigits)) {
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    }
    if (value < 0) digits.insert(digits.begin(), '-');
    return digits;
}

}  // namespace zrdev
