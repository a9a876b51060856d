/*
 * Decodes and encodes single code points in UTF-8 and UTF-16, and converts whole texts between the
 * two. Each decoder returns a Decoded with the code point, the number of units it took, and
 * whether the sequence was valid or cut short. widen and narrow loop decode-then-encode and
 * advance by the length taken. That length is at least 1 for any non-empty input, so an invalid
 * stretch becomes U+FFFD and the loop always moves on. The encoders write into fixed caller
 * buffers of 4 bytes or 2 units.
 */
#include "devkernel/text/utf.h"

namespace zrdev::utf {
namespace {

// A continuation byte has its top two bits set to 10.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The range the second byte must lie in after a lead byte, which excludes
// overlong forms, surrogates and code points beyond U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char second) {
    // E0 80..9F would be overlong forms below U+0800, ED A0..BF would be surrogates, F0 80..8F
    // would be below U+10000, and F4 90..BF would be above U+10FFFF.
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return isContinuation(second);
    }
}

}  // namespace

Decoded decodeUtf8(const unsigned char* bytes, size_t available) {
    // Empty input gives length 0 with truncated set, so a caller must not loop on it; widen and
    // narrow never pass 0.
    if (available == 0) return {replacement, 0, false, true};
    unsigned char lead = bytes[0];
    if (lead < 0x80) return {lead, 1, true, false};
    size_t length;
    char32_t value;
    // C0 and C1 could only start overlong forms of ASCII, 80..BF are stray continuations and
    // F5..FF are out of range; all of these fall to the one-byte replacement below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        // For example, C3 A9 starts with value 0x03, and (0x03 << 6) | 0x29 gives U+00E9.
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return {replacement, 1, false, false};
    }
    for (size_t i = 1; i < length; ++i) {
        // The input stops inside the sequence: every byte seen so far is taken, and the result
        // reports a truncated beginning.
        if (i >= available) return {replacement, i, false, true};
        unsigned char byte = bytes[i];
        bool fits = i == 1 ? secondByteFits(lead, byte) : isContinuation(byte);
        // The byte that does not fit is not taken, so the next decode reads it afresh as a
        // possible lead byte.
        if (!fits) return {replacement, i, false, false};
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, length, true, false};
}

Decoded decodeUtf16(const char16_t* units, size_t available) {
    if (available == 0) return {replacement, 0, false, true};
    char16_t first = units[0];
    if (first < 0xD800 || first > 0xDFFF) return {first, 1, true, false};
    // A low surrogate with no high one before it.
    if (first >= 0xDC00) return {replacement, 1, false, false};
    if (available < 2) return {replacement, 1, false, true};
    char16_t second = units[1];
    // Only the high surrogate is taken; the unit after it is decoded again on its own.
    if (second < 0xDC00 || second > 0xDFFF) return {replacement, 1, false, false};
    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    return {0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00), 2, true, false};
}

size_t utf8Length(char32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

size_t encodeUtf8(char32_t codePoint, unsigned char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

size_t utf16Length(char32_t codePoint) { return codePoint < 0x10000 ? 1 : 2; }

size_t encodeUtf16(char32_t codePoint, char16_t* out) {
    if (codePoint < 0x10000) {
        out[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    // For U+1F600 the offset is 0xF600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200
    // gives DE00.
    char32_t offset = codePoint - 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    return 2;
}

std::u16string widen(const char* text, size_t bytes) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit, since a 4-byte sequence makes 2 units, so
    // this reservation is never exceeded.
    out.reserve(bytes);
    auto* cursor = reinterpret_cast<const unsigned char*>(text);
    while (bytes > 0) {
        Decoded decoded = decodeUtf8(cursor, bytes);
        char16_t units[2];
        // A replacement result is encoded like any other code point, so a truncated tail becomes a
        // single U+FFFD.
        out.append(units, encodeUtf16(decoded.codePoint, units));
        cursor += decoded.length;
        bytes -= decoded.length;
    }
    return out;
}

std::string narrow(const char16_t* text, size_t units) {
    std::string out;
    // This reservation is only a lower bound, because one unit can become up to 3 bytes.
    out.reserve(units);
    while (units > 0) {
        Decoded decoded = decodeUtf16(text, units);
        unsigned char bytes[4];
        // Lone surrogates come out as U+FFFD, which is the three bytes EF BF BD.
        out.append(reinterpret_cast<const char*>(bytes), encodeUtf8(decoded.codePoint, bytes));
        text += decoded.length;
        units -= decoded.length;
    }
    return out;
}

}  // namespace zrdev::utf
