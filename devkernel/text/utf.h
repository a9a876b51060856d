// UTF-8 and UTF-16 one character at a time, and whole-text conversions with
// U+FFFD in place of what does not decode.  Used wherever the kernel crosses
// between narrow text (UTF-8) and its own UTF-16: transcoders, the formatter,
// options, logging and the fallback stderr journal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrdev::utf {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t codePoint;   // replacement when not valid
    size_t length;        // units or bytes taken, at least 1 for non-empty input
    bool valid;
    bool truncated;       // a valid beginning that the input ends in the middle of
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.  An
// invalid sequence takes its lead byte and the continuation bytes that fit it.
Decoded decodeUtf8(const unsigned char* bytes, size_t available);
Decoded decodeUtf16(const char16_t* units, size_t available);

size_t utf8Length(char32_t codePoint);
size_t encodeUtf8(char32_t codePoint, unsigned char* out);   // out holds 4 bytes
size_t utf16Length(char32_t codePoint);
size_t encodeUtf16(char32_t codePoint, char16_t* out);       // out holds 2 units

std::u16string widen(const char* text, size_t bytes);
std::string narrow(const char16_t* text, size_t units);

}  // namespace zrdev::utf
