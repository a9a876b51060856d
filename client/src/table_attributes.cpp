// Table and column attributes.  Both kinds are read the same way; they differ
// in where the lookup goes and in the statuses and arguments of their
// failures, which an AttributeScope carries.
#include <cstring>

#include "table_internal.h"

using namespace qorclient;

namespace {

// The list one operation reads: the table's (column null) or a column's.
struct AttributeScope {
    // The table whose error text receives every status reported through this scope.
    QORTable* table;
    ZRWylTable* opened;
    // Null for the table's own list; otherwise the column record that tableColumnAt checked.
    const ZRWylColumn* column;

    ZRWylAttribute* find(const char* key) const {
        // A null key is passed on with length 0, the same call placeCursors uses to reach the head
        // of a list.
        const uint64_t length = key == nullptr ? 0 : std::strlen(key);
        if (column == nullptr) {
            const ZRWylTableOperations* operations = opened->operations;
            if (operations == nullptr || operations->findAttribute == nullptr) return nullptr;
            return operations->findAttribute(opened, key, length);
        }
        if (column->operations == nullptr || column->operations->findAttribute == nullptr) return nullptr;
        return column->operations->findAttribute(const_cast<ZRWylColumn*>(column), key, length);
    }

    // The table form names only the key. The column form takes the column name first, then the
    // key.
    void notFound(const char* key) const {
        if (column == nullptr) reportStatus(table, QOR_E_NO_ATTRIBUTE, key);
        else reportStatus(table, QOR_E_NO_COLUMN_ATTRIBUTE, column->name, key);
    }
    void unknownType(int32_t type) const {
        if (column == nullptr) reportStatus(table, QOR_E_ATTRIBUTE_TYPE_CODE, type);
        else reportStatus(table, QOR_E_COLUMN_ATTRIBUTE_TYPE_CODE, column->name, type);
    }
    // Both column codes here take the key first and the column name second, unlike
    // QOR_E_NO_COLUMN_ATTRIBUTE. Both arguments are const char*, so StatusCode's types cannot
    // catch a swap.
    void otherType(const char* key) const {
        if (column == nullptr) reportStatus(table, QOR_E_ATTRIBUTE_TYPE, key);
        else reportStatus(table, QOR_E_COLUMN_ATTRIBUTE_TYPE, key, column->name);
    }
    void itemOutOfRange(const char* key) const {
        if (column == nullptr) reportStatus(table, QOR_E_ATTRIBUTE_INDEX, key);
        else reportStatus(table, QOR_E_COLUMN_ATTRIBUTE_INDEX, key, column->name);
    }
};

// Runs `read(scope)` for the table's list (column -1) or a column's, after
// the common checks.
template <class R, class Read>
R inScope(QORTable* table, int64_t column, bool ofColumn, R fallback, Read&& read) {
    // readOpenedTable decides whether the lambda runs at all. For a column, the index is checked
    // first: column 5 of a 3-column table reports QOR_E_INDEX with 5, 0, 2 and yields the
    // fallback.
    return readOpenedTable<R>(table, fallback, [&](QORTable* t, ZRWylTable& opened) -> R {
        AttributeScope scope{t, &opened, nullptr};
        if (ofColumn) {
            scope.column = tableColumnAt(t, opened, column, QOR_E_INDEX);
            if (scope.column == nullptr) return fallback;
        }
        return read(scope);
    });
}

// Every code from QOR_ATTRIBUTE_INT32 through QOR_ATTRIBUTE_DOUBLE counts as a number, for
// itemCount.
bool isNumberType(int32_t type) { return type >= QOR_ATTRIBUTE_INT32 && type <= QOR_ATTRIBUTE_DOUBLE; }
bool isTextType(int32_t type) { return type == QOR_ATTRIBUTE_STRING || type == QOR_ATTRIBUTE_TEXT; }
// An int32 item takes 4 bytes; every other type is sized at 8, which fits int64 and double.
uint64_t itemSize(int32_t type) { return type == QOR_ATTRIBUTE_INT32 ? 4 : 8; }

const char* typeName(const AttributeScope& scope, const char* key) {
    const ZRWylAttribute* attribute = scope.find(key);
    if (attribute == nullptr) {
        scope.notFound(key);
        return "unknown";
    }
    // An attribute is an array when it holds more than one item's bytes. An int32 of length 4 is
    // "int32", and one of length 8 is "int32-array". A shorter-than-one-item attribute still gets
    // the scalar name.
    const bool array = attribute->length > itemSize(attribute->type);
    switch (attribute->type) {
    case QOR_ATTRIBUTE_INT32: return array ? "int32-array" : "int32";
    case QOR_ATTRIBUTE_INT64: return array ? "int64-array" : "int64";
    case QOR_ATTRIBUTE_DOUBLE: return array ? "double-array" : "double";
    case QOR_ATTRIBUTE_STRING:
    // Both text types share one name, whatever their length.
    case QOR_ATTRIBUTE_TEXT: return "string";
    default:
        scope.unknownType(attribute->type);
        return "unknown";
    }
}

int64_t itemCount(const AttributeScope& scope, const char* key) {
    const ZRWylAttribute* attribute = scope.find(key);
    if (attribute == nullptr) {
        scope.notFound(key);
        return 0;
    }
    // A text attribute always counts as one item, whatever its length.
    if (isTextType(attribute->type)) return 1;
    if (!isNumberType(attribute->type)) {
        scope.unknownType(attribute->type);
        return 0;
    }
    // The count rounds down: an int32 attribute of 10 bytes counts 2, and a double of 20 bytes
    // counts 2.
    return static_cast<int64_t>(attribute->length / itemSize(attribute->type));
}

// Item `item` of a number attribute of type `type`.  The plain getters ask
// for item 0 too: an attribute with less data than one item has none, and
// nothing is read past its data.
template <class T>
T numberItem(const AttributeScope& scope, const char* key, int32_t type, int64_t item) {
    const ZRWylAttribute* attribute = scope.find(key);
    if (attribute == nullptr) {
        scope.notFound(key);
        return T{};
    }
    // The type must match exactly, so an int32 attribute read as int64 reports otherType rather
    // than widening.
    if (attribute->type != type) {
        scope.otherType(key);
        return T{};
    }
    // Counted with sizeof(T), which equals itemSize for the matched type. A double of 20 bytes has
    // 2 items, so item 1 reads bytes 8 to 15 and item 2 is out of range.
    const uint64_t items = attribute->length / sizeof(T);
    if (item < 0 || static_cast<uint64_t>(item) >= items) {
        scope.itemOutOfRange(key);
        return T{};
    }
    T value;
    // Copied byte by byte, so the data needs no alignment for T.
    std::memcpy(&value, static_cast<const uint8_t*>(attribute->data) + item * sizeof(T), sizeof(T));
    return value;
}

const char* textOf(const AttributeScope& scope, const char* key) {
    const ZRWylAttribute* attribute = scope.find(key);
    if (attribute == nullptr) {
        scope.notFound(key);
        return nullptr;
    }
    if (!isTextType(attribute->type)) {
        scope.otherType(key);
        return nullptr;
    }
    // Gives the attribute's data pointer itself, not a copy.
    return static_cast<const char*>(attribute->data);
}

// The key at a cursor, which then moves on.  No operation moves it back.
const char* nextKey(ZRWylAttribute** cursor) {
    // A cursor at the end stays null, so every later call keeps returning null.
    if (*cursor == nullptr) return nullptr;
    const char* key = (*cursor)->key;
    *cursor = (*cursor)->next;
    return key;
}

// The values of inScope's ofColumn flag.
constexpr bool kTable = false;
constexpr bool kColumn = true;

}  // namespace

// Table attributes.

const char* QORTable_getNextAttributeKey(QORTable* table) {
    // With kTable the column argument 0 is never read. The walk uses the table's one
    // attributeCursor, which getTable placed at the head of the list.
    return inScope<const char*>(table, 0, kTable, nullptr,
                                [](const AttributeScope& s) { return nextKey(&s.table->attributeCursor); });
}

const char* QORTable_getAttributeType(QORTable* table, const char* key) {
    return inScope<const char*>(table, 0, kTable, "unknown", [key](const AttributeScope& s) { return typeName(s, key); });
}

int64_t QORTable_getAttributeNItems(QORTable* table, const char* key) {
    return inScope<int64_t>(table, 0, kTable, 0, [key](const AttributeScope& s) { return itemCount(s, key); });
}

// The plain getters read item 0, so an attribute with fewer than 4 bytes reports itemOutOfRange
// and gives 0.
int32_t QORTable_getInt32Attribute(QORTable* table, const char* key) {
    return QORTable_getInt32ArrayAttributeItem(table, key, 0);
}

int32_t QORTable_getInt32ArrayAttributeItem(QORTable* table, const char* key, int64_t item) {
    return inScope<int32_t>(table, 0, kTable, 0, [=](const AttributeScope& s) {
        return numberItem<int32_t>(s, key, QOR_ATTRIBUTE_INT32, item);
    });
}

int64_t QORTable_getInt64Attribute(QORTable* table, const char* key) {
    return QORTable_getInt64ArrayAttributeItem(table, key, 0);
}

int64_t QORTable_getInt64ArrayAttributeItem(QORTable* table, const char* key, int64_t item) {
    return inScope<int64_t>(table, 0, kTable, 0, [=](const AttributeScope& s) {
        return numberItem<int64_t>(s, key, QOR_ATTRIBUTE_INT64, item);
    });
}

const char* QORTable_getInt64AttributeAsString(QORTable* table, const char* key) {
    // The number comes from the int64 getter inside the lambda, so its failures and fallback 0 are
    // that getter's.
    return tableNumberTextOf(table, [=] { return QORTable_getInt64Attribute(table, key); });
}

const char* QORTable_getInt64ArrayAttributeItemAsString(QORTable* table, const char* key, int64_t item) {
    return tableNumberTextOf(table, [=] { return QORTable_getInt64ArrayAttributeItem(table, key, item); });
}

double QORTable_getDoubleAttribute(QORTable* table, const char* key) {
    return QORTable_getDoubleArrayAttributeItem(table, key, 0);
}

double QORTable_getDoubleArrayAttributeItem(QORTable* table, const char* key, int64_t item) {
    return inScope<double>(table, 0, kTable, 0.0, [=](const AttributeScope& s) {
        return numberItem<double>(s, key, QOR_ATTRIBUTE_DOUBLE, item);
    });
}

const char* QORTable_getStringAttribute(QORTable* table, const char* key) {
    return inScope<const char*>(table, 0, kTable, nullptr, [key](const AttributeScope& s) { return textOf(s, key); });
}

// Column attributes.

const char* QORTable_getNextColumnAttributeKey(QORTable* table, int64_t column) {
    // inScope has already checked the column against [0, ncols), and getTable gave
    // columnAttributeCursors that many entries. The index is therefore always inside the array,
    // and each column keeps its own walk.
    return inScope<const char*>(table, column, kColumn, nullptr, [column](const AttributeScope& s) {
        return nextKey(&s.table->columnAttributeCursors[column]);
    });
}

const char* QORTable_getColumnAttributeType(QORTable* table, int64_t column, const char* key) {
    // The column's own list is searched, and any failure names the column.
    return inScope<const char*>(table, column, kColumn, "unknown",
                                [key](const AttributeScope& s) { return typeName(s, key); });
}

int64_t QORTable_getColumnAttributeNItems(QORTable* table, int64_t column, const char* key) {
    return inScope<int64_t>(table, column, kColumn, 0, [key](const AttributeScope& s) { return itemCount(s, key); });
}

int32_t QORTable_getColumnInt32Attribute(QORTable* table, int64_t column, const char* key) {
    return QORTable_getColumnInt32ArrayAttributeItem(table, column, key, 0);
}

// Same as the table form, except that a bad column index reports QOR_E_INDEX first and returns 0.
int32_t QORTable_getColumnInt32ArrayAttributeItem(QORTable* table, int64_t column, const char* key, int64_t item) {
    return inScope<int32_t>(table, column, kColumn, 0, [=](const AttributeScope& s) {
        return numberItem<int32_t>(s, key, QOR_ATTRIBUTE_INT32, item);
    });
}

int64_t QORTable_getColumnInt64Attribute(QORTable* table, int64_t column, const char* key) {
    return QORTable_getColumnInt64ArrayAttributeItem(table, column, key, 0);
}

int64_t QORTable_getColumnInt64ArrayAttributeItem(QORTable* table, int64_t column, const char* key, int64_t item) {
    return inScope<int64_t>(table, column, kColumn, 0, [=](const AttributeScope& s) {
        return numberItem<int64_t>(s, key, QOR_ATTRIBUTE_INT64, item);
    });
}

const char* QORTable_getColumnInt64AttributeAsString(QORTable* table, int64_t column, const char* key) {
    // The column's int64 attribute, item 0, is read through the getter and then turned into text.
    return tableNumberTextOf(table, [=] { return QORTable_getColumnInt64Attribute(table, column, key); });
}

const char* QORTable_getColumnInt64ArrayAttributeItemAsString(QORTable* table, int64_t column, const char* key,
                                                              int64_t item) {
    return tableNumberTextOf(table,
                             [=] { return QORTable_getColumnInt64ArrayAttributeItem(table, column, key, item); });
}

double QORTable_getColumnDoubleAttribute(QORTable* table, int64_t column, const char* key) {
    return QORTable_getColumnDoubleArrayAttributeItem(table, column, key, 0);
}

// A double item is read only from a double attribute. An int64 attribute under this key reports
// otherType and gives 0.0.
double QORTable_getColumnDoubleArrayAttributeItem(QORTable* table, int64_t column, const char* key, int64_t item) {
    return inScope<double>(table, column, kColumn, 0.0, [=](const AttributeScope& s) {
        return numberItem<double>(s, key, QOR_ATTRIBUTE_DOUBLE, item);
    });
}

const char* QORTable_getColumnStringAttribute(QORTable* table, int64_t column, const char* key) {
    // Gives null when the column index, the key or the type fails, each with its own status.
    return inScope<const char*>(table, column, kColumn, nullptr, [key](const AttributeScope& s) { return textOf(s, key); });
}
