/*
 * Looks up column records with range checks and writes numbers as decimal text into the table's
 * fixed buffer through its locale. A bare table always gets "0" without the formatter being
 * called.
 */
#include <cstring>

#include "kernel/bridge_messages.h"
#include "kernel/text_wide.h"
#include "table_parts.h"

const ZRWylColumn* tableColumnAt(QORTable* table, const ZRWylTable& opened, int64_t column,
                                 StatusCode<int64_t, int64_t, int64_t> rangeStatus) {
    // With no column records, the status is QOR_E_NO_KERNEL_DATA, whatever the index.
    if (opened.columns == nullptr) {
        reportStatus(table, QOR_E_NO_KERNEL_DATA);
        return nullptr;
    }
    if (column < 0 || column >= opened.ncols) {
        reportStatus(table, rangeStatus, column, int64_t{0}, opened.ncols - 1);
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
    // The length is clamped so the terminator always lands inside the buffer.
    if (length >= QOR_TABLE_NUMBER_TEXT_BYTES) length = QOR_TABLE_NUMBER_TEXT_BYTES - 1;
    table->numberText[length] = '\0';
    uint64_t start = 0;
    while (start < length && isInRangeTable(static_cast<unsigned char>(table->numberText[start])) != 0) ++start;
    return table->numberText + start;
}
