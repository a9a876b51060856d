/*
 * Works on narrow text given as a pointer and a byte length, taken as UTF-8. It measures and cuts
 * text at character boundaries, trims trailing blanks, searches, and compares without regard to
 * case; it also forwards number calls to a locale. Character boundaries come from tables indexed
 * by a byte: kUtf8SequenceLength, kUtf8IsContinuation and kUtf8IsValidLead. Non-ASCII case folding
 * asks the kernel's national-language service when kernelTable has one, and otherwise uses
 * wideToLower's built-in table, so the comparisons also work before boot.
 */
#include "text_utf8.h"

#include <cstring>

#include "kernel/kernel_table.h"
#include "text_wide.h"
#include "unicode_tables.h"

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kMapToLower = 1;

uint8_t byteAt(const char* text, uint64_t index) {
    return static_cast<uint8_t>(text[index]);
}

uint64_t sequenceLength(uint8_t lead) {
    return kUtf8SequenceLength[lead];
}

// The multi-byte blanks that trimming in the Unicode modes drops.
struct Blank {
    uint8_t length;
    uint8_t bytes[3];
};

constexpr Blank kUnicodeBlanks[] = {
    {2, {0xC2, 0xA0}},                                      // no-break space
    {3, {0xE1, 0x9A, 0x80}},                                // ogham space mark
    {3, {0xE2, 0x80, 0x80}}, {3, {0xE2, 0x80, 0x81}}, {3, {0xE2, 0x80, 0x82}},
    {3, {0xE2, 0x80, 0x83}}, {3, {0xE2, 0x80, 0x84}}, {3, {0xE2, 0x80, 0x85}},
    {3, {0xE2, 0x80, 0x86}}, {3, {0xE2, 0x80, 0x87}}, {3, {0xE2, 0x80, 0x88}},
    {3, {0xE2, 0x80, 0x89}}, {3, {0xE2, 0x80, 0x8A}},  // en quad to hair space
    {3, {0xE2, 0x80, 0xA8}}, {3, {0xE2, 0x80, 0xA9}},  // line and paragraph separator
    {3, {0xE2, 0x80, 0xAF}},                                // narrow no-break space
    {3, {0xE2, 0x81, 0x9F}},                                // medium mathematical space
    {3, {0xE3, 0x80, 0x80}},                                // ideographic space
};

constexpr Blank kNextLine = {2, {0xC2, 0x85}};

bool isBlank(const Blank& blank, const uint8_t* character, uint64_t length) {
    return length == blank.length && std::memcmp(character, blank.bytes, length) == 0;
}

// Whether the character of `length` bytes is one that trimming in `mode` drops.
bool isTrailingBlank(const uint8_t* character, uint64_t length, int32_t mode) {
    // A single byte is a blank when it is a space, or, in any mode but 2, a byte from 0x09 to
    // 0x0D. Multi-byte characters are matched whole against kUnicodeBlanks, and kNextLine counts
    // only outside mode 2.
    if (length == 1) {
        return character[0] == 0x20 || (mode != 2 && character[0] >= 0x09 && character[0] <= 0x0D);
    }
    for (const Blank& blank : kUnicodeBlanks) {
        if (isBlank(blank, character, length)) {
            return true;
        }
    }
    return mode != 2 && isBlank(kNextLine, character, length);
}

// Lower-cases one code point for the case-insensitive comparison: through
// the kernel when it has a national-language service, else through the
// built-in table (the same one the kernel's absence leaves to wideToLower).
uint16_t lowerForCompare(uint32_t codePoint) {
    ZRNls* nls = kernelTable != nullptr ? kernelTable->nls : nullptr;
    if (nls != nullptr) {
        // The kernel's result is cut to 16 bits, so the comparison works on UTF-16 units. The only
        // caller replaces code points from 0x10000 on before it gets here.
        return static_cast<uint16_t>(nls->mapCase(nls, codePoint, kMapToLower));
    }
    char16_t unit = static_cast<char16_t>(codePoint);
    wideToLower(&unit, 1);
    return unit;
}

// The form that utf8CompareNoCaseN folds a character above the BMP to.
uint16_t foldAboveBmp(uint32_t codePoint) {
    ZRNls* nls = kernelTable != nullptr ? kernelTable->nls : nullptr;
    if (nls != nullptr) {
        ZRCharInfo info{};
        // A failed lookup or a zero partner keeps the code point itself, cut to 16 bits like every
        // other folded form.
        if (nls->charInfo(nls, codePoint, &info) == ZR_OK && info.casePartner != 0) {
            return static_cast<uint16_t>(info.casePartner);
        }
    }
    return static_cast<uint16_t>(codePoint);
}

// Folds one character at `text` (of `available` bytes) for
// utf8CompareNoCaseN; *length receives the bytes it takes.
uint16_t foldCharacter(const char* text, uint64_t available, uint64_t* length) {
    const uint8_t lead = byteAt(text, 0);
    if (lead < 0x80) {
        *length = 1;
        // ASCII folds through kAsciiToLower without decoding. An invalid or truncated sequence
        // folds as the replacement character, with the length that utf8DecodeCodePoint reports.
        return kAsciiToLower[lead];
    }
    uint32_t codePoint = 0;
    utf8DecodeCodePoint(text, available, &codePoint, length);
    if (codePoint < 0x10000) {
        char16_t unit = static_cast<char16_t>(codePoint);
        wideToLower(&unit, 1);
        return unit;
    }
    return foldAboveBmp(codePoint);
}

bool sameSequence(const char* a, uint64_t leftA, const char* b, uint64_t leftB, uint64_t length) {
    // False when either text has fewer than `length` bytes left, so memcmp never reads past the
    // end of a bounded text.
    return length <= leftA && length <= leftB && std::memcmp(a, b, length) == 0;
}

bool allBlanks(const char* text, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        if (text[i] != ' ') {
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t strlenNullSafe(const char* text) {
    return text == nullptr ? 0 : std::strlen(text);
}

uint64_t wcslenNullSafe(const char16_t* text) {
    if (text == nullptr) {
        return 0;
    }
    uint64_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

uint64_t utf8SequenceLength(const char* lead) {
    return sequenceLength(static_cast<uint8_t>(*lead));
}

uint64_t utf8CompleteLength(const char* text) {
    return utf8CompleteLengthN(text, strlenNullSafe(text));
}

uint64_t utf8CompleteLengthN(const char* text, uint64_t length) {
    if (text == nullptr || length == 0) {
        return 0;
    }
    if (byteAt(text, length - 1) < 0x80) {
        return length;
    }
    uint64_t start = length - 1;
    // Walks back over continuation bytes to the lead byte of the last character. start stops at 0
    // even when byte 0 is itself a continuation byte.
    while (start > 0 && kUtf8IsContinuation[byteAt(text, start)]) {
        --start;
    }
    const uint8_t lead = byteAt(text, start);
    if (!kUtf8IsValidLead[lead]) {
        // The end cannot be resolved to a character: the whole text goes.
        return 0;
    }
    // Example: 'a', then a three-byte lead and one continuation byte, length 3. start is 1 and end
    // is 1 + 3 = 4, beyond 3, so the result is 1.
    const uint64_t end = start + sequenceLength(lead);
    // An incomplete last character is cut off, and so are surplus
    // continuation bytes after a complete one.
    return end > length ? start : end;
}

uint64_t utf8CutAtCharacter(const char* text, uint64_t length, uint64_t limit) {
    if (length <= limit) {
        return length;
    }
    auto continues = [text](uint64_t at) { return kUtf8IsContinuation[byteAt(text, at)]; };
    uint64_t cut = limit;
    // Steps back from the byte at the limit, at most three times, while that byte is a
    // continuation byte. Example: a three-byte character at bytes 4 to 6 and limit 5. Byte 5
    // continues, so cut becomes 4; byte 4 does not, so the result is 4.
    while (cut > 0 && limit - cut < 3 && continues(cut)) {
        --cut;
    }
    return cut > 0 && !continues(cut) ? cut : limit;
}

uint64_t trimTrailingBlanks(const char* text, uint64_t length, int32_t mode) {
    // Mode 0 drops spaces byte by byte. The other modes step back one whole character at a time,
    // so a multi-byte blank goes as a unit.
    if (mode == 0) {
        while (length > 0 && text[length - 1] == ' ') {
            --length;
        }
        return length;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    while (length > 0) {
        uint64_t start = length - 1;
        while (start > 0 && kUtf8IsContinuation[bytes[start]]) {
            --start;
        }
        // length - start is the byte count of the last character, which chooses between the
        // single-byte rule and the multi-byte table.
        if (!isTrailingBlank(bytes + start, length - start, mode)) {
            break;
        }
        length = start;
    }
    return length;
}

int64_t findByte(const char* buffer, uint64_t length, char byte) {
    // A null or empty buffer gives -1, the same as an absent byte, and memchr is not called for
    // it.
    if (buffer == nullptr || length == 0) {
        return -1;
    }
    const void* found = std::memchr(buffer, byte, length);
    return found == nullptr ? -1 : static_cast<const char*>(found) - buffer;
}

int64_t findSubstring(const char* text, uint64_t length, const char* pattern, uint64_t patternLength) {
    if (patternLength == 0) {
        return 0;
    }
    if (length == 0 || length < patternLength) {
        return -1;
    }
    // memchr finds the first candidate; for a one-byte pattern that is already the answer.
    const int64_t first = findByte(text, length, pattern[0]);
    if (first < 0 || patternLength == 1) {
        return first;
    }
    // From the first byte's match on, move by whole characters, so that the
    // later candidates start where characters start.
    for (uint64_t at = static_cast<uint64_t>(first); at + patternLength <= length;
         at += sequenceLength(byteAt(text, at))) {
        if (std::memcmp(text + at, pattern, patternLength) == 0) {
            return static_cast<int64_t>(at);
        }
    }
    return -1;
}

int32_t utf8CompareNoCase(const char* a, uint64_t lengthA, const char* b, uint64_t lengthB) {
    // tieBreak records the first difference that folding hides, as -1 or 1 by the order of the raw
    // bytes or code points. It is returned only when no folded difference appears and any
    // left-over bytes are spaces.
    int32_t tieBreak = 0;
    uint64_t i = 0;
    uint64_t j = 0;
    // Both sides are bounded: their characters may take different numbers
    // of bytes, so one text can run out while the other still has bytes.
    while (i < lengthA && j < lengthB) {
        const uint8_t byteA = byteAt(a, i);
        const uint8_t byteB = byteAt(b, j);
        if (byteA == byteB) {
            if (byteA < 0x80) {
                ++i;
                ++j;
                continue;
            }
            const uint64_t sequence = sequenceLength(byteA);
            if (sameSequence(a + i, lengthA - i, b + j, lengthB - j, sequence)) {
                i += sequence;
                j += sequence;
                continue;
            }
        } else if (byteA < 0x80 && byteB < 0x80) {
            // A difference after lower-casing decides at once with -2 or 2. Otherwise the bytes
            // differ only in case: 'a' against 'A' sets tieBreak to 1, because 0x61 > 0x41.
            const uint8_t foldedA = kAsciiToLower[byteA];
            const uint8_t foldedB = kAsciiToLower[byteB];
            if (foldedA != foldedB) {
                return foldedA < foldedB ? -2 : 2;
            }
            if (tieBreak == 0) {
                tieBreak = byteA > byteB ? 1 : -1;
            }
            ++i;
            ++j;
            continue;
        }

        // Reached for different non-ASCII bytes, for an ASCII byte against a non-ASCII one, and
        // for equal lead bytes whose sequences differ or run past either text.
        uint32_t codePointA = 0;
        uint32_t codePointB = 0;
        uint64_t stepA = 0;
        uint64_t stepB = 0;
        utf8DecodeCodePoint(a + i, lengthA - i, &codePointA, &stepA);
        utf8DecodeCodePoint(b + j, lengthB - j, &codePointB, &stepB);
        if (tieBreak == 0) {
            tieBreak = codePointA < codePointB ? -1 : 1;
        }
        // Every code point from 0x10000 on folds to the replacement character. Such characters
        // therefore compare equal here and differ only through tieBreak.
        if (codePointA >= 0x10000) {
            codePointA = kReplacementCharacter;
        }
        if (codePointB >= 0x10000) {
            codePointB = kReplacementCharacter;
        }
        const uint16_t lowerA = lowerForCompare(codePointA);
        const uint16_t lowerB = lowerForCompare(codePointB);
        if (lowerA != lowerB) {
            return lowerA < lowerB ? -2 : 2;
        }
        i += stepA;
        j += stepB;
    }

    // The loop stops when one text runs out, so at most one side has bytes left.
    const uint64_t leftA = lengthA - i;
    const uint64_t leftB = lengthB - j;
    if (leftA == leftB) {
        return tieBreak;
    }
    // Left-over bytes count as equal only when they are all spaces. "abc" against "ABC  " gives
    // tieBreak 1 from 'a' against 'A', and the two trailing spaces keep it.
    if (leftA > leftB) {
        return allBlanks(a + i, leftA - leftB) ? tieBreak : 2;
    }
    return allBlanks(b + j, leftB - leftA) ? tieBreak : -2;
}

int32_t utf8CompareNoCaseN(const char* a, uint64_t lengthA, const char* b, uint64_t lengthB) {
    // An empty text equals only another empty text.
    if (lengthA == 0 || lengthB == 0) {
        return lengthA == lengthB ? 1 : 0;
    }
    uint64_t i = 0;
    uint64_t j = 0;
    while (i < lengthA && j < lengthB) {
        const uint8_t lead = byteAt(a, i);
        // Identical byte sequences are skipped whole without folding; anything else is folded one
        // character on each side.
        if (lead == byteAt(b, j)) {
            const uint64_t sequence = sequenceLength(lead);
            if (sameSequence(a + i, lengthA - i, b + j, lengthB - j, sequence)) {
                i += sequence;
                j += sequence;
                continue;
            }
        }
        uint64_t stepA = 0;
        uint64_t stepB = 0;
        const uint16_t foldedA = foldCharacter(a + i, lengthA - i, &stepA);
        const uint16_t foldedB = foldCharacter(b + j, lengthB - j, &stepB);
        if (foldedA != foldedB) {
            return 0;
        }
        i += stepA;
        j += stepB;
    }
    // Equal only when both texts run out together, so a text that is a prefix of the other gives
    // 0.
    return i == lengthA && j == lengthB ? 1 : 0;
}

int32_t allBytesEqual(uint8_t value, const void* buffer, uint64_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (uint64_t i = 0; i < count; ++i) {
        if (bytes[i] != value) {
            return 0;
        }
    }
    return 1;
}

int32_t allUnitsEqual(char16_t value, const char16_t* buffer, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        if (buffer[i] != value) {
            return 0;
        }
    }
    return 1;
}

ZRStatus localeFormatNumber(ZRLocale* locale, int64_t value, int32_t minDigits, int32_t leftAlign,
                            uint32_t flags, char* buffer, uint64_t capacity, uint64_t* written) {
    // This and the two routines below call the same-named slot of the locale with the arguments
    // unchanged; the locale is dereferenced, so it must be a live one.
    return locale->formatNumber(locale, value, minDigits, leftAlign, flags, buffer, capacity, written);
}

ZRStatus localeParseInt64(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags,
                          int64_t* value, const char** end) {
    return locale->parseInt64(locale, text, length, flags, value, end);
}

ZRStatus localeParseNumber(ZRLocale* locale, const char* text, uint64_t length, uint32_t flags,
                           int64_t* value, uint64_t* consumed) {
    return locale->parseNumber(locale, text, length, flags, value, consumed);
}
