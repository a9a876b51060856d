// The table's private parts: the frame every table operation runs in, and
// the pieces that the table's description, attribute and cell operations
// share.
#pragma once

#include <cstdint>

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/table.h"
#include "status.h"

namespace qorclient {

// A zero-filled table that no value made (the binding's plain constructor):
// it has no journal to format a status through and nothing to read, so its
// operations give their failure result without asking the kernel.
inline bool isBareTable(const QORTable* table) { return hasNoJournal(table); }

// Runs `read(table, opened)` with the thread attached and the error text
// cleared.  The fallback for a null or bare table, a failed attach, and a
// table without opened table (reported as 0x89fff815).
template <class R, class Read>
R readOpenedTable(QORTable* table, R fallback, Read&& read) {
    return readObjectRecord<GetterStart{.plain = PlainCheck::noJournal}>(
        table, &QORTable::openedTable, fallback,
        [&](QORTable* t, ZRWylTable* opened) { return read(t, *opened); });
}

// The column record at `column`, or null with 0x89fff815 (no column records)
// or `rangeStatus` (index, 0, ncols - 1) reported.
const ZRWylColumn* tableColumnAt(QORTable* table, const ZRWylTable& opened, int64_t column,
                                 StatusCode<int64_t, int64_t, int64_t> rangeStatus);

// Writes `number` in decimal through the table's locale into its number
// text and gives the text without leading white space.
const char* tableNumberText(QORTable* table, int64_t number);

// Runs an integer getter, then writes what it gave (0 after a failure,
// whose text stands) as the table's number text.  Null for a null table or
// a failed attach.
template <class Getter>
const char* tableNumberTextOf(QORTable* table, Getter&& getter) {
    if (table == nullptr) return nullptr;  // the text would have nowhere to live
    if (isBareTable(table)) {
        getter();
        return tableNumberText(table, 0);
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;
    return tableNumberText(table, getter());
}

}  // namespace qorclient
