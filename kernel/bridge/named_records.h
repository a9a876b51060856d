// Arrays of named records: a name, the width the entry shows with and the
// number of items it holds (an entry of several items shows each with its
// number after the name); and the search in a name for the last place of a
// character, by which a qualified name is split.
#pragma once

#include <cstdint>

struct NamedRecord {
    const char* name;   // NUL-terminated; a record without a name is never found
    int64_t width;
    int64_t count;
};

// The `occurrence`-th record (counted from 1) whose name is exactly the
// `length` bytes at `name`, or null when there are fewer such records.
const NamedRecord* findNamedRecord(const NamedRecord* records, int64_t count, const char* name,
                                   uint64_t length, int64_t occurrence);

// The width of the widest entry: its width plus the decimal digits of its
// count, which an entry of one item (or none) shows without.  0 for an
// empty array.
int64_t widestNamedRecord(const NamedRecord* records, int64_t count);

// The byte offset of the last place where the character stands whole in
// the `length` bytes of UTF-8 text, or -1.  The search moves by whole
// characters (as findSubstring does), so a match never starts inside
// another character, and a character cut off at the end never matches.
int64_t utf8FindLastCharacter(const char* text, uint64_t length, uint32_t codePoint);
