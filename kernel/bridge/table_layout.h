// Table layouts compared with a reference description: whether a table a
// caller has in hand has the columns (and the list of names) that the
// caller expects.  Column names, and the names of the list, are compared
// without regard to case (utf8CompareNoCaseN); everything else exactly.
#pragma once

#include <cstdint>

// One column of a layout.
struct TableLayoutColumn {
    const char* name;        // NUL-terminated
    int32_t type;            // column type code
    int64_t width;
    int64_t vectorLength;
    int64_t offset;
    const void* format;      // a byte string of formatLength bytes
    uint64_t formatLength;
};

// A table's layout: its columns, and a list of names with a flag for each
// (the names the table is ordered or keyed by, say, and how).
struct TableLayout {
    int64_t columnCount;
    const TableLayoutColumn* columns;
    int64_t nameCount;
    const char* const* names;  // NUL-terminated each
    const int32_t* flags;      // one per name; null reads as 0 for every name
};

// 1 when `layout` has the columns of `reference`: as many, and column by
// column the same type, name, width, vector length, offset and format
// bytes.  0 otherwise, and when either is null.
int32_t tableLayoutMatches(const TableLayout* layout, const TableLayout* reference);

// As tableLayoutMatches, and then the same names in the same order, each
// with the same flag.
int32_t tableLayoutMatchesWithNames(const TableLayout* layout, const TableLayout* reference);
