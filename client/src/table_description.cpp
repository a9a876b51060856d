// The table's and its columns' descriptions, read from the opened table's
// records.
#include "table_parts.h"

namespace {

// Reads `field` of the opened table.
template <class R, class Field>
R tableField(QORTable* table, R fallback, Field&& field) {
    // A null or bare table, a failed attach or a table with no opened table gives fallback instead
    // of reading the field.
    return readOpenedTable<R>(table, fallback, [&](QORTable*, const ZRWylTable& opened) { return field(opened); });
}

// Reads `field` of one column record.
template <class R, class Field>
R columnField(QORTable* table, int64_t column, R fallback, Field&& field) {
    return readOpenedTable<R>(table, fallback, [&](QORTable* t, const ZRWylTable& opened) {
        // An out-of-range column reports QOR_E_INDEX here, not the QOR_E_COLUMN_INDEX the cell
        // getters report.
        const ZRWylColumn* record = tableColumnAt(t, opened, column, QOR_E_INDEX);
        return record == nullptr ? fallback : field(*record);
    });
}

}  // namespace

const char* QORTable_getName(QORTable* table) {
    return tableField<const char*>(table, nullptr, [](const ZRWylTable& t) { return t.name; });
}

const char* QORTable_getLabel(QORTable* table) {
    return tableField<const char*>(table, nullptr, [](const ZRWylTable& t) { return t.label; });
}

const char* QORTable_getTitle(QORTable* table) {
    return tableField<const char*>(table, nullptr, [](const ZRWylTable& t) { return t.title; });
}

int64_t QORTable_getNColumns(QORTable* table) {
    // 0 is both the failure result and the count of an empty table.
    return tableField<int64_t>(table, 0, [](const ZRWylTable& t) { return t.ncols; });
}

int64_t QORTable_getNRows(QORTable* table) {
    return tableField<int64_t>(table, 0, [](const ZRWylTable& t) { return t.nrows; });
}

const char* QORTable_getColumnName(QORTable* table, int64_t column) {
    return columnField<const char*>(table, column, nullptr, [](const ZRWylColumn& c) { return c.name; });
}

const char* QORTable_getColumnLabel(QORTable* table, int64_t column) {
    return columnField<const char*>(table, column, nullptr, [](const ZRWylColumn& c) { return c.label; });
}

const char* QORTable_getColumnFormat(QORTable* table, int64_t column) {
    return columnField<const char*>(table, column, nullptr, [](const ZRWylColumn& c) { return c.format; });
}

const char* QORTable_getColumnType(QORTable* table, int64_t column) {
    // "unknown" is both the failure result and the name of an unlisted type code; a vector_length
    // of 2 or more gives the array name.
    return columnField<const char*>(table, column, "unknown", [](const ZRWylColumn& c) {
        return QORColumnType_name(c.type, c.vector_length);
    });
}

int64_t QORTable_getColumnWidth(QORTable* table, int64_t column) {
    return columnField<int64_t>(table, column, 0, [](const ZRWylColumn& c) {
        // Varying columns report the longest value written, not the slot.
        return c.type == QOR_COLUMN_VARCHAR || c.type == QOR_COLUMN_VARBINARY ? c.max_written : c.width;
    });
}

int64_t QORTable_getColumnArrayNItems(QORTable* table, int64_t column) {
    // A scalar column may report 0 or 1 here, since QORColumnType_name treats any length below 2
    // as scalar.
    return columnField<int64_t>(table, column, 0, [](const ZRWylColumn& c) { return c.vector_length; });
}
