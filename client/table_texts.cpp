/*
 * Helpers for table objects: a range-checked column lookup that reports its failures on the table,
 * and a formatter that renders a number into the table's own text buffer.
 */
#include <cstring>

#include "kernel/bridge_messages.h"
#include "kernel/text_wide.h"
#include "table_parts.h"

const ZRWylColumn* tableColumnAt(QORTable* table, const ZRWylTable& opened, int64_t column,
                                 QORStatus rangeStatus) {
    if (opened.columns == nullptr) {
        reportStatus(table, QOR_E_NO_KERNEL_DATA);
        return nullptr;
    }
    // With ncols 3 and column 5, the report carries 5, 0 and 2; with ncols 0 every column fails.
    if (column < 0 || column >= opened.ncols) {
        if (rangeStatus == QOR_E_INDEX) {
            // The index message shares its text with the value lists, whose
            // indexes are 32-bit.
            reportStatus(table, rangeStatus, static_cast<int32_t>(column), 0, static_cast<int32_t>(opened.ncols - 1));
        } else {
            reportStatus(table, rangeStatus, column, int64_t{0}, opened.ncols - 1);
        }
        return nullptr;
    }
    return &opened.columns[column];
}

const char* tableNumberText(QORTable* table, int64_t number) {
    if (isBareTable(table)) {
        std::memcpy(table->numberText, "0", 2);
        return table->numberText;
    }
    uint64_t length = 0;
    formatWideToBuffer(table->locale, u"%lld", 0, table->numberText, QOR_TABLE_NUMBER_TEXT_BYTES, &length,
                       static_cast<long long>(number));
    // The length is cut so that the NUL always fits inside the buffer.
    if (length >= QOR_TABLE_NUMBER_TEXT_BYTES) length = QOR_TABLE_NUMBER_TEXT_BYTES - 1;
    table->numberText[length] = '\0';
    // Leading bytes that isInRangeTable accepts are skipped. The result points into numberText, so
    // the next call overwrites it.
    uint64_t start = 0;
    while (start < length && isInRangeTable(static_cast<unsigned char>(table->numberText[start])) != 0) ++start;
    return table->numberText + start;
}
