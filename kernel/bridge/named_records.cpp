/*
 * Searches arrays of NamedRecord by exact byte name and by occurrence, and measures the widest
 * entry, adding count digits for multi-item entries. A last-occurrence search for one code point
 * in UTF-8 text also lives here. All functions read only and keep no state.
 */
#include "named_records.h"

#include <cstring>

#include "kernel/text/text_utf8.h"
#include "kernel/text/text_wide.h"

namespace {

// For example, 120 gives 3; any value below 10, negative ones included, gives 1.
int64_t decimalDigits(int64_t value) {
    int64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

bool named(const NamedRecord& record, const char* name, uint64_t length) {
    // Comparing strlen with length first makes a name that merely starts with the searched bytes
    // fail.
    return record.name != nullptr && std::strlen(record.name) == length &&
           (length == 0 || std::memcmp(record.name, name, length) == 0);
}

}  // namespace

const NamedRecord* findNamedRecord(const NamedRecord* records, int64_t count, const char* name,
                                   uint64_t length, int64_t occurrence) {
    if (records == nullptr || (name == nullptr && length > 0)) {
        return nullptr;
    }
    // An occurrence of 0 or less returns null at once. Each match counts occurrence down, and the
    // match that reaches 0 is returned.
    for (int64_t i = 0; i < count && occurrence > 0; ++i) {
        if (named(records[i], name, length) && --occurrence == 0) {
            return &records[i];
        }
    }
    return nullptr;
}

int64_t widestNamedRecord(const NamedRecord* records, int64_t count) {
    int64_t widest = 0;
    for (int64_t i = 0; records != nullptr && i < count; ++i) {
        const NamedRecord& record = records[i];
        // For example, width 8 and count 12 give 10; a count of 1 adds nothing.
        const int64_t width = record.width + (record.count > 1 ? decimalDigits(record.count) : 0);
        // The first record sets widest even when its width is negative.
        if (i == 0 || width > widest) {
            widest = width;
        }
    }
    return widest;
}

int64_t utf8FindLastCharacter(const char* text, uint64_t length, uint32_t codePoint) {
    char character[4];
    uint64_t size = 0;
    if (text == nullptr || utf8EncodeCodePoint(codePoint, character, sizeof character, &size) != ZR_OK) {
        return -1;
    }
    int64_t last = -1;
    // Stepping by each sequence's length keeps every tried offset on a character start. In
    // "a.b.c", searching for '.', both 1 and 3 match, and last ends at 3.
    for (uint64_t at = 0; at < length; at += utf8SequenceLength(text + at)) {
        // The size check keeps memcmp within the length bytes, so a character cut off at the end
        // is not compared.
        if (size <= length - at && std::memcmp(text + at, character, size) == 0) {
            last = static_cast<int64_t>(at);
        }
    }
    return last;
}
