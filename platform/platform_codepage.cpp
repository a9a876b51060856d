#include "platform_codepage.h"

#include <cstring>

#include "kernel/text/text_utf8.h"
#include "kernel/text/text_wide.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string& out, uint32_t codePoint) {
    char bytes[4];
    uint64_t length = 0;
    utf8EncodeCodePoint(codePoint, bytes, sizeof bytes, &length);
    out.append(bytes, length);
}

// The bytes after the lead are continuation bytes, the form is the shortest
// one, and the value is a Unicode scalar value.
bool wellFormed(const char* bytes, uint64_t length, uint32_t codePoint) {
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length < 1 || length > 4) {
        return false;
    }
    for (uint64_t i = 1; i < length; ++i) {
        if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) {
            return false;
        }
    }
    return codePoint >= kSmallest[length] && codePoint <= 0x10FFFF &&
           !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

}  // namespace

std::string wideToNarrow(const char16_t* text, uint64_t units) {
    std::string out;
    out.reserve(units);
    for (uint64_t i = 0; i < units; ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < units && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string wideToNarrow(const char16_t* text) {
    return text == nullptr ? std::string() : wideToNarrow(text, wcslenNullSafe(text));
}

std::u16string narrowToWide(const char* text, uint64_t length) {
    std::u16string out;
    out.reserve(length);
    uint64_t at = 0;
    while (at < length) {
        uint32_t codePoint = 0;
        uint64_t consumed = 0;
        const ZRStatus status = utf8DecodeCodePoint(text + at, length - at, &codePoint, &consumed);
        // The decoder takes continuation bytes on trust; a sequence that is
        // not well formed gives one U+FFFD for its lead byte, and the bytes
        // after it are read again on their own.
        if (status != ZR_OK || !wellFormed(text + at, consumed, codePoint)) {
            codePoint = kReplacement;
            consumed = 1;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out.push_back(char16_t(0xD800 + (codePoint >> 10)));
            out.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(char16_t(codePoint));
        }
        at += consumed;
    }
    return out;
}

std::u16string narrowToWide(const char* text) {
    return text == nullptr ? std::u16string() : narrowToWide(text, std::strlen(text));
}

}  // namespace platform
