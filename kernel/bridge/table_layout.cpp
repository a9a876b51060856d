/*
 * Compares a table layout against a reference, column by column and then by its name list. Column
 * names and listed names are compared by utf8CompareNoCaseN; types, widths, vector lengths,
 * offsets, format bytes and flags are compared exactly. Each function returns 1 on a full match,
 * else 0.
 */
#include "table_layout.h"

#include <cstring>

#include "kernel/text/text_utf8.h"

namespace {

bool sameName(const char* a, const char* b) {
    // utf8CompareNoCaseN returning 1 is taken as equal. A null name is measured as length 0.
    return utf8CompareNoCaseN(a, strlenNullSafe(a), b, strlenNullSafe(b)) == 1;
}

bool sameBytes(const void* a, uint64_t lengthA, const void* b, uint64_t lengthB) {
    // Two zero-length strings are equal without memcmp, so their pointers are never read.
    return lengthA == lengthB && (lengthA == 0 || std::memcmp(a, b, lengthA) == 0);
}

bool sameColumn(const TableLayoutColumn& column, const TableLayoutColumn& reference) {
    return column.type == reference.type && sameName(column.name, reference.name) &&
           column.width == reference.width && column.vectorLength == reference.vectorLength &&
           column.offset == reference.offset &&
           sameBytes(column.format, column.formatLength, reference.format, reference.formatLength);
}

int32_t flagOf(const TableLayout& layout, int64_t index) {
    // A layout without a flags array counts as 0 for every name.
    return layout.flags != nullptr ? layout.flags[index] : 0;
}

}  // namespace

int32_t tableLayoutMatches(const TableLayout* layout, const TableLayout* reference) {
    // Differing column counts fail before any column is read.
    if (layout == nullptr || reference == nullptr || layout->columnCount != reference->columnCount) {
        return 0;
    }
    for (int64_t i = 0; i < layout->columnCount; ++i) {
        if (!sameColumn(layout->columns[i], reference->columns[i])) {
            return 0;
        }
    }
    return 1;
}

int32_t tableLayoutMatchesWithNames(const TableLayout* layout, const TableLayout* reference) {
    // The names are compared only once the columns match, so both layouts are known to be non-null
    // here.
    if (tableLayoutMatches(layout, reference) == 0 || layout->nameCount != reference->nameCount) {
        return 0;
    }
    for (int64_t i = 0; i < layout->nameCount; ++i) {
        // Names and flags are compared in position order; the same names in another order fail.
        if (!sameName(layout->names[i], reference->names[i]) || flagOf(*layout, i) != flagOf(*reference, i)) {
            return 0;
        }
    }
    return 1;
}
