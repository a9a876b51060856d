/*
 * Classifies and lower-cases UTF-16 units, decodes and encodes single UTF-8 code points, searches
 * UTF-16 text, and reaches a few kernel objects through the kernel table. Classification and case
 * mapping first ask nlsService for the kernel's national-language service. When there is none they
 * use the range and case tables of unicode_tables.h, so they also answer before boot. The UTF-8
 * routines report how many bytes they took or gave, which lets the narrow comparisons step through
 * text one character at a time.
 */
#include "text_wide.h"

#include "kernel/kernel_table.h"
#include "unicode_tables.h"

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kMapToLower = 1;

// The kernel's national-language service, or null before boot and in a
// kernel that has none; the built-in tables answer then.
ZRNls* nlsService() {
    return kernelTable != nullptr ? kernelTable->nls : nullptr;
}

bool inRanges(const CodePointRange* ranges, size_t count, uint32_t codePoint) {
    // Binary search over ranges sorted by code point that do not overlap; a count of 0 finds
    // nothing.
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (codePoint < ranges[middle].first) {
            high = middle;
        } else if (codePoint > ranges[middle].last) {
            low = middle + 1;
        } else {
            return true;
        }
    }
    return false;
}

bool hasClass(char16_t unit, uint32_t mask, const CodePointRange* ranges, size_t count) {
    ZRNls* nls = nlsService();
    if (nls == nullptr) {
        return inRanges(ranges, count, unit);
    }
    // Even with a kernel service, ASCII units are answered by kAsciiCharRecords, and only the rest
    // goes to classify.
    if (unit < 0x80) {
        return (kAsciiCharRecords[unit].classMask & mask) != 0;
    }
    return (nls->classify(nls, unit, mask, unit) & mask) != 0;
}

char16_t tableToLower(char16_t unit) {
    // Two-level table: each block of 128 units has an offset into kLowerCaseDeltas, negative for a
    // block with no mappings. The delta is added to the unit, while the escape value sends the
    // unit to the kLowerCaseEscapes list, which ends at a unit of 0.
    const int16_t offset = kLowerCaseBlockOffsets[unit / 128];
    if (offset < 0) {
        return unit;
    }
    const int8_t delta = kLowerCaseDeltas[offset + unit % 128];
    if (delta != kCaseDeltaEscape) {
        return static_cast<char16_t>(unit + delta);
    }
    for (const CaseMappingPair* pair = kLowerCaseEscapes; pair->unit != 0; ++pair) {
        if (pair->unit == unit) {
            return pair->mapping;
        }
    }
    return unit;
}

// Indexed by sequence length, 1 to 4: the value bits that the lead byte carries.
constexpr uint8_t kLeadValueMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

}  // namespace

int32_t wideCharHasClass(char16_t unit) {
    return hasClass(unit, ZR_CLASS_DIGIT, kDecimalDigitRanges, kDecimalDigitRangeCount) ? 1 : 0;
}

int32_t isInRangeTable(char16_t unit) {
    // Units above 0x3000 always give 0. The scan stops at the first range that starts above the
    // unit, which relies on the ranges being sorted.
    if (unit > 0x3000) {
        return 0;
    }
    for (size_t i = 0; i < kWhiteSpaceRangeCount && kWhiteSpaceRanges[i].first <= unit; ++i) {
        if (unit <= kWhiteSpaceRanges[i].last) {
            return 1;
        }
    }
    return 0;
}

void wideToLower(char16_t* units, uint64_t count) {
    ZRNls* nls = nlsService();
    for (uint64_t i = 0; i < count; ++i) {
        // ASCII always uses the built-in table, even when a kernel service exists.
        if (nls != nullptr && units[i] > 0x7F) {
            units[i] = static_cast<char16_t>(nls->mapCase(nls, units[i], kMapToLower));
        } else {
            units[i] = tableToLower(units[i]);
        }
    }
}

ZRStatus utf8DecodeCodePoint(const char* bytes, uint64_t available, uint32_t* codePoint,
                             uint64_t* length) {
    if (available == 0) {
        // Nothing to read: no progress is possible, and reading the lead
        // byte would run past the caller's text.
        *codePoint = kReplacementCharacter;
        *length = 0;
        return ZR_TRUNCATED_UTF8;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t lead = in[0];
    if (lead < 0x80) {
        *codePoint = lead;
        *length = 1;
        return ZR_OK;
    }
    const uint64_t sequence = kUtf8SequenceLength[lead];
    if (!kUtf8IsValidLead[lead]) {
        // An invalid lead takes itself and the continuation bytes that follow it, up to the
        // announced length, so the next read starts past the damaged sequence.
        uint64_t consumed = 1;
        while (consumed < sequence && consumed < available && kUtf8IsContinuation[in[consumed]]) {
            ++consumed;
        }
        *codePoint = kReplacementCharacter;
        *length = consumed;
        return ZR_INVALID_UTF8;
    }
    if (available < sequence) {
        *codePoint = kReplacementCharacter;
        *length = available;
        return ZR_TRUNCATED_UTF8;
    }
    // A valid lead byte announces 2 to 4 bytes; the continuation bytes are
    // taken as they come.
    uint32_t value = lead & kLeadValueMask[sequence];
    // Example: C3 A9 gives 0xC3 & 0x1F = 3, then (3 << 6) | (0xA9 & 0x3F) = 192 | 41 = 233, which
    // is code point 0xE9.
    for (uint64_t i = 1; i < sequence; ++i) {
        value = (value << 6) | (in[i] & 0x3F);
    }
    *codePoint = value;
    *length = sequence;
    return ZR_OK;
}

ZRStatus utf8EncodeCodePoint(uint32_t codePoint, char* buffer, uint64_t capacity, uint64_t* length) {
    uint64_t needed;
    uint8_t lead;
    if (codePoint < 0x80) {
        needed = 1;
        lead = 0;
    } else if (codePoint < 0x800) {
        needed = 2;
        lead = 0xC0;
    } else if (codePoint < 0x10000) {
        needed = 3;
        lead = 0xE0;
    } else {
        needed = 4;
        lead = 0xF0;
    }
    if (capacity < needed) {
        *length = 0;
        return ZR_OUTPUT_FULL;
    }
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    // Fills the continuation bytes from the last one back, six bits each, and leaves the high bits
    // for the lead byte. 0xE9 gives A9, then 3 ORed with 0xC0 gives C3.
    for (uint64_t i = needed - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = static_cast<uint8_t>(lead | codePoint);
    *length = needed;
    return ZR_OK;
}

int64_t findWideSubstring(const char16_t* text, uint64_t length, const char16_t* pattern,
                          uint64_t patternLength) {
    if (patternLength == 0) {
        return 0;
    }
    if (length == 0 || patternLength > length) {
        return -1;
    }
    for (uint64_t start = 0; start <= length - patternLength; ++start) {
        uint64_t i = 0;
        while (i < patternLength && text[start + i] == pattern[i]) {
            ++i;
        }
        if (i == patternLength) {
            return static_cast<int64_t>(start);
        }
    }
    return -1;
}

ZRStatus parseIntWithDefaultLocale(const char16_t* text, uint64_t length, int32_t flag,
                                   uint64_t* consumed, int32_t* value) {
    ZRNls* nls = nlsService();
    if (nls == nullptr) {
        return ZR_NO_NLS;
    }
    ZRLocale* locale = nls->getDefaultLocale(nls);
    // A nonzero flag picks the strict parser. The default locale is released after the one call,
    // whatever the status.
    const auto parse = flag != 0 ? locale->parseInt32Strict : locale->parseInt32;
    const ZRStatus status = parse(locale, text, length, 0, value, consumed);
    locale->release(locale);
    return status;
}

ZRTranscoder* getNarrowTranscoder(ZRHndl* table) {
    return table->transcoders->transcoders[0];
}

ZRTranscoder* getWideTranscoder(ZRHndl* table) {
    return table->transcoders->transcoders[1];
}

ZRStatus waitForAnyHandle(void* service, int32_t count, ZREvent** handles, int32_t reserved,
                          uint8_t flags, int32_t timeoutMs) {
    ZRHndl* table = kernelTable;
    auto* waiter = static_cast<ZRWaitService*>(service);
    // Null, or the kernel table itself, means the kernel's own service: the one getService picks
    // for these handles, or else defaultService. Any other value is used as a wait service
    // directly.
    if (service == nullptr || service == table) {
        if (table == nullptr) {
            return ZR_NO_SERVICE;
        }
        waiter = table->getService(table, count, handles, 0);
        if (waiter == nullptr) {
            waiter = table->defaultService;
        }
        if (waiter == nullptr) {
            return ZR_NO_SERVICE;
        }
    }
    return waiter->wait(waiter, count, handles, reserved, flags, timeoutMs);
}
