// Cell getters: one cell, or one item of an "-array" cell, handed up as the
// row stores it.  The row is fetched through the reader on every call.
#include <initializer_list>

#include "kernel/text/base64.h"
#include "qor/table_cell.h"
#include "table_internal.h"
#include "value_internal.h"

using namespace qorclient;

namespace {

// The item a getter reads.  A scalar getter names none, so that no item an
// array getter is given (-1 among them) can pass for a scalar getter's.
struct CellItem {
    // True for the scalar getters, which accept any column with at least one item; false for array
    // getters, whose index is then checked against the column's item range.
    bool scalar;
    // The item an array getter asks for, passed through unchanged, negatives included; for kScalar
    // it is 0, which is the item that numberCell reads.
    int64_t index;
};
constexpr CellItem kScalar{true, 0};
// Any index, including -1 or one past the end, becomes a non-scalar item, so checkedCell decides
// whether it is in range.
CellItem arrayItem(int64_t index) { return CellItem{false, index}; }

// The cell of (row, column) after every common check, or null with the
// check's status reported.  `item` is kScalar for the scalar getters, which
// read item 0 of any column that has one.
const uint8_t* checkedCell(QORTable* table, const ZRWylTable& opened, int64_t row, int64_t column, CellItem item,
                           std::initializer_list<int32_t> accepted, const ZRWylColumn** record) {
    // The column is checked first, so a bad column reports its own status, with range 0..ncols-1,
    // before the row or item is looked at.
    const ZRWylColumn* c = tableColumnAt(table, opened, column, QOR_E_COLUMN_INDEX);
    if (c == nullptr) return nullptr;
    // With nrows 10, row 10 reports QOR_E_ROW_INDEX with range 0..9; with nrows 0, every row fails
    // and the reported upper bound is -1.
    if (row < 0 || row >= opened.nrows) {
        reportStatus(table, QOR_E_ROW_INDEX, row, int64_t{0}, opened.nrows - 1);
        return nullptr;
    }
    // A scalar getter on a 4-item column reads item 0, and fails only when vector_length is 0 or
    // less. An array getter on the same column fails for index 4 or -1.
    const bool itemMissing =
        item.scalar ? c->vector_length <= 0 : item.index < 0 || item.index >= c->vector_length;
    if (itemMissing) {
        // The status names the column, not the row, with bounds 0..vector_length-1.
        reportStatus(table, QOR_E_ITEM_INDEX, column, int64_t{0}, c->vector_length - 1);
        return nullptr;
    }
    const ZRWylTableOperations* operations = opened.operations;
    ZRWylTable* handle = const_cast<ZRWylTable*>(&opened);
    // Counted before the fetch, so a call that reaches this point counts even when the fetch then
    // fails.
    ++table->rowFetches;
    // The row is fetched before the type is checked, so an unfetchable row reports QOR_E_ROW_FETCH
    // even when the column's type is also wrong.
    if (operations == nullptr || operations->fetchRow == nullptr || operations->fetchRow(handle, row, 0) == nullptr) {
        reportStatus(table, QOR_E_ROW_FETCH, row);
        return nullptr;
    }
    bool served = false;
    // The column's type must equal one of the accepted codes: number getters pass one code, and
    // text and binary getters pass their fixed and varying codes.
    for (int32_t code : accepted) served = served || c->type == code;
    if (!served) {
        reportStatus(table, QOR_E_CELL_TYPE, row);
        return nullptr;
    }
    // The pointer from this fetch is the one read, and the cell lies at the column's offset within
    // that row's bytes.
    const ZRWylRow* fetched = operations->fetchRow(handle, row, 0);
    if (fetched == nullptr) {
        reportStatus(table, QOR_E_ROW_FETCH, row);
        return nullptr;
    }
    *record = c;
    return fetched->bytes + c->offset;
}

// Runs `read(cell, column)` on a checked cell.
template <class R, class Read>
R readCell(QORTable* table, int64_t row, int64_t column, CellItem item, std::initializer_list<int32_t> accepted,
           R fallback, Read&& read) {
    // readOpenedTable covers a null or bare table, the thread attach and the cleared error text,
    // and gives fallback in those cases.
    return readOpenedTable<R>(table, fallback, [&](QORTable* t, const ZRWylTable& opened) -> R {
        const ZRWylColumn* record = nullptr;
        const uint8_t* cell = checkedCell(t, opened, row, column, item, accepted, &record);
        // Every failed check yields the getter's fallback, with the status already reported on the
        // table.
        return cell == nullptr ? fallback : read(cell, *record);
    });
}

template <class T>
T numberCell(QORTable* table, int64_t row, int64_t column, CellItem item, int32_t code) {
    // T{} is the failure result, 0 for integers and 0.0 for doubles. The one type code passed in
    // is the only one accepted, and item is captured by value for the item read.
    return readCell<T>(table, row, column, item, {code}, T{}, [item](const uint8_t* cell, const ZRWylColumn&) {
        return qorcell::numberItem<T>(cell, item.index);
    });
}

}  // namespace

const char* QORTable_getStringValue(QORTable* table, int64_t row, int64_t column) {
    // Null on any failure. A varchar cell hands up its slot's data pointer as stored.
    return readCell<const char*>(table, row, column, kScalar, {QOR_COLUMN_CHAR, QOR_COLUMN_VARCHAR}, nullptr,
                                 [](const uint8_t* cell, const ZRWylColumn& c) {
                                     // A char cell's text is not NUL-terminated: the binding bounds it by
                                     // the column's width.
                                     return c.type == QOR_COLUMN_CHAR ? qorcell::fixedText(cell, c).data
                                                                      : qorcell::varyingSlot(cell).data;
                                 });
}

const void* QORTable_getBinaryValue(QORTable* table, int64_t row, int64_t column) {
    // Null on any failure. Fixed binary comes from the cell at the column's width, and varbinary
    // from the slot's data pointer.
    return readCell<const void*>(table, row, column, kScalar, {QOR_COLUMN_BINARY, QOR_COLUMN_VARBINARY}, nullptr,
                                 [](const uint8_t* cell, const ZRWylColumn& c) -> const void* {
                                     return c.type == QOR_COLUMN_BINARY ? qorcell::fixedBinary(cell, c).data
                                                                        : qorcell::varyingSlot(cell).data;
                                 });
}

// 0 is both the failure result and a possible length, so only the error text tells a failure from
// an empty value.
int64_t QORTable_getBinaryNBytes(QORTable* table, int64_t row, int64_t column) {
    return readCell<int64_t>(table, row, column, kScalar, {QOR_COLUMN_BINARY, QOR_COLUMN_VARBINARY}, 0,
                             [](const uint8_t* cell, const ZRWylColumn& c) {
                                 // The length a varbinary slot stores, with or without data.
                                 return c.type == QOR_COLUMN_BINARY ? c.width
                                                                    : static_cast<int64_t>(qorcell::varyingSlot(cell).length);
                             });
}

// Encodes the cell's bytes as base64 into a buffer the table keeps, so the next base64 call on
// this table overwrites the text.
const char* QORTable_getBinaryBase64Value(QORTable* table, int64_t row, int64_t column) {
    return readCell<const char*>(
        table, row, column, kScalar, {QOR_COLUMN_BINARY, QOR_COLUMN_VARBINARY}, nullptr,
        [table](const uint8_t* cell, const ZRWylColumn& c) -> const char* {
            // The buffer is sized for the column's bound, not this cell's length: the width for
            // fixed binary, the longest value written for varbinary.
            const int64_t bound = c.type == QOR_COLUMN_BINARY ? c.width : c.max_written;
            if (bound < 0) return nullptr;
            const uint64_t n = static_cast<uint64_t>(bound);
            // Four characters for every three bytes, rounded up, plus a terminator. For example,
            // 10 bytes give (12/3)*4+1 = 17.
            const uint64_t needed = (n + 2) / 3 * 4 + 1;
            // The buffer only grows, and a smaller bound reuses it. The old block is given back
            // and both fields zeroed before allocating, so a failed allocation leaves no stale
            // pointer or capacity.
            if (table->base64Capacity < needed) {
                giveBackBlock(table->base64Text);
                table->base64Text = nullptr;
                table->base64Capacity = 0;
                table->base64Text = static_cast<char*>(table->pool->alloc(table->pool, needed, 0));
                if (table->base64Text == nullptr) return nullptr;
                table->base64Capacity = needed;
            }
            // A varbinary cell without data has nothing to encode: its slot
            // bytes are no data of the cell's.
            const qorcell::Bytes bytes =
                c.type == QOR_COLUMN_VARBINARY ? qorcell::varyingData(cell) : qorcell::fixedBinary(cell, c);
            char* text = table->base64Text;
            uint64_t capacity = table->base64Capacity;
            if (base64Encode(table->pool, reinterpret_cast<const uint8_t*>(bytes.data), bytes.length, &text,
                             &capacity) != ZR_OK)
                return nullptr;
            return table->base64Text;
        });
}

int32_t QORTable_getInt32Value(QORTable* table, int64_t row, int64_t column) {
    return numberCell<int32_t>(table, row, column, kScalar, QOR_COLUMN_INT32);
}

// item must lie in 0..vector_length-1 of an int32 column; an out-of-range item, or any other
// failure, yields 0.
int32_t QORTable_getInt32ArrayValue(QORTable* table, int64_t row, int64_t column, int64_t item) {
    return numberCell<int32_t>(table, row, column, arrayItem(item), QOR_COLUMN_INT32);
}

int64_t QORTable_getInt64Value(QORTable* table, int64_t row, int64_t column) {
    return numberCell<int64_t>(table, row, column, kScalar, QOR_COLUMN_INT64);
}

int64_t QORTable_getInt64ArrayValue(QORTable* table, int64_t row, int64_t column, int64_t item) {
    return numberCell<int64_t>(table, row, column, arrayItem(item), QOR_COLUMN_INT64);
}

// The text is written into the table's own number buffer, replaced by the next such call. A failed
// read still gives "0", with the failure's error text left standing.
const char* QORTable_getInt64ValueAsString(QORTable* table, int64_t row, int64_t column) {
    return tableNumberTextOf(table, [=] { return QORTable_getInt64Value(table, row, column); });
}

const char* QORTable_getInt64ArrayValueAsString(QORTable* table, int64_t row, int64_t column, int64_t item) {
    return tableNumberTextOf(table, [=] { return QORTable_getInt64ArrayValue(table, row, column, item); });
}

double QORTable_getDoubleValue(QORTable* table, int64_t row, int64_t column) {
    return numberCell<double>(table, row, column, kScalar, QOR_COLUMN_DOUBLE);
}

double QORTable_getDoubleArrayValue(QORTable* table, int64_t row, int64_t column, int64_t item) {
    return numberCell<double>(table, row, column, arrayItem(item), QOR_COLUMN_DOUBLE);
}

// Dates are read as 32-bit numbers; time and datetime below are read as 64-bit numbers.
int32_t QORTable_getDateValue(QORTable* table, int64_t row, int64_t column) {
    return numberCell<int32_t>(table, row, column, kScalar, QOR_COLUMN_DATE);
}

int64_t QORTable_getTimeValue(QORTable* table, int64_t row, int64_t column) {
    return numberCell<int64_t>(table, row, column, kScalar, QOR_COLUMN_TIME);
}

const char* QORTable_getTimeValueAsString(QORTable* table, int64_t row, int64_t column) {
    return tableNumberTextOf(table, [=] { return QORTable_getTimeValue(table, row, column); });
}

int64_t QORTable_getDatetimeValue(QORTable* table, int64_t row, int64_t column) {
    return numberCell<int64_t>(table, row, column, kScalar, QOR_COLUMN_DATETIME);
}

const char* QORTable_getDatetimeValueAsString(QORTable* table, int64_t row, int64_t column) {
    return tableNumberTextOf(table, [=] { return QORTable_getDatetimeValue(table, row, column); });
}
