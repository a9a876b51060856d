// QORTable: a result table opened through the table reader "zrwyl".  It
// shares the journal, locale and option string of the value it came from and
// keeps the reader and the opened table until it is destroyed; the response
// that carried the value must outlive it, since the reader reads its data.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORValue;

// The 20 digits and sign of the smallest 64-bit integer, and the NUL.
constexpr uint64_t QOR_TABLE_NUMBER_TEXT_BYTES = 21;

struct QORTable : QORObjectHeader {
    ZRWylTable* openedTable;                  // null for a table made without a table value
    ZRExtension* readerExtension;
    ZRWylReader* readerInstance;
    ZRWylAttribute* attributeCursor;          // next table attribute; null after the last
    ZRWylAttribute** columnAttributeCursors;  // one per column, from the table's pool
    char* base64Text;                         // the buffer of getBinaryBase64Value
    uint64_t base64Capacity;
    // Counts every row fetch made for this table, by a getter or a row
    // conversion.  A fetch by row number moves the reader's position, so a
    // row conversion whose callbacks read the table sees here that the
    // reader was moved under it.
    uint64_t rowFetches;
    char numberText[QOR_TABLE_NUMBER_TEXT_BYTES];  // the buffer of every AsString getter
};

// Column type codes of ZRWylColumn.type.
enum QORColumnType : int32_t {
    QOR_COLUMN_INT32 = 0,
    QOR_COLUMN_INT64 = 1,
    QOR_COLUMN_DOUBLE = 2,
    QOR_COLUMN_CHAR = 3,
    QOR_COLUMN_VARCHAR = 4,
    QOR_COLUMN_DECSEXT = 5,
    QOR_COLUMN_BINARY = 6,
    QOR_COLUMN_VARBINARY = 7,
    QOR_COLUMN_DATE = 8,
    QOR_COLUMN_TIME = 9,
    QOR_COLUMN_DATETIME = 10,
    QOR_COLUMN_KIV_DATE = 11,
    QOR_COLUMN_KIV_TIME = 12,
    QOR_COLUMN_KIV_DATETIME = 13,
};

// Attribute type codes of ZRWylAttribute.type (table and column attributes).
enum QORAttributeType : int32_t {
    QOR_ATTRIBUTE_INT32 = 0,
    QOR_ATTRIBUTE_INT64 = 1,
    QOR_ATTRIBUTE_DOUBLE = 2,
    QOR_ATTRIBUTE_STRING = 3,
    QOR_ATTRIBUTE_TEXT = 4,   // read as a string too
};

// Cells that stand for a missing value.  A double cell is missing when it is
// any NaN.
constexpr int32_t QOR_MISSING_DATE = INT32_MIN;
constexpr int64_t QOR_MISSING_TIME = INT64_MIN;      // also datetime

// The name of a column type code: the "-array" name when a cell holds two or
// more items, "unknown" for a code outside 0..13.
const char* QORColumnType_name(int32_t code, int64_t vectorLength);

// Construction and lifetime.  A failed getTable reports into the value.
QORTable* QORValue_getTable(QORValue* value);
void QORTable_destroy(QORTable* table);
const char* QORTable_getLastErrorMessage(QORTable* table);

// The table.
const char* QORTable_getName(QORTable* table);
const char* QORTable_getLabel(QORTable* table);
const char* QORTable_getTitle(QORTable* table);
int64_t QORTable_getNColumns(QORTable* table);
int64_t QORTable_getNRows(QORTable* table);

// Table attributes.
const char* QORTable_getNextAttributeKey(QORTable* table);
const char* QORTable_getAttributeType(QORTable* table, const char* key);
int64_t QORTable_getAttributeNItems(QORTable* table, const char* key);
int32_t QORTable_getInt32Attribute(QORTable* table, const char* key);
int32_t QORTable_getInt32ArrayAttributeItem(QORTable* table, const char* key, int64_t item);
int64_t QORTable_getInt64Attribute(QORTable* table, const char* key);
int64_t QORTable_getInt64ArrayAttributeItem(QORTable* table, const char* key, int64_t item);
const char* QORTable_getInt64AttributeAsString(QORTable* table, const char* key);
const char* QORTable_getInt64ArrayAttributeItemAsString(QORTable* table, const char* key,
                                                        int64_t item);
double QORTable_getDoubleAttribute(QORTable* table, const char* key);
double QORTable_getDoubleArrayAttributeItem(QORTable* table, const char* key, int64_t item);
const char* QORTable_getStringAttribute(QORTable* table, const char* key);

// Column attributes.
const char* QORTable_getNextColumnAttributeKey(QORTable* table, int64_t column);
const char* QORTable_getColumnAttributeType(QORTable* table, int64_t column, const char* key);
int64_t QORTable_getColumnAttributeNItems(QORTable* table, int64_t column, const char* key);
int32_t QORTable_getColumnInt32Attribute(QORTable* table, int64_t column, const char* key);
int32_t QORTable_getColumnInt32ArrayAttributeItem(QORTable* table, int64_t column, const char* key,
                                                  int64_t item);
int64_t QORTable_getColumnInt64Attribute(QORTable* table, int64_t column, const char* key);
int64_t QORTable_getColumnInt64ArrayAttributeItem(QORTable* table, int64_t column, const char* key,
                                                  int64_t item);
const char* QORTable_getColumnInt64AttributeAsString(QORTable* table, int64_t column,
                                                     const char* key);
const char* QORTable_getColumnInt64ArrayAttributeItemAsString(QORTable* table, int64_t column,
                                                              const char* key, int64_t item);
double QORTable_getColumnDoubleAttribute(QORTable* table, int64_t column, const char* key);
double QORTable_getColumnDoubleArrayAttributeItem(QORTable* table, int64_t column, const char* key,
                                                  int64_t item);
const char* QORTable_getColumnStringAttribute(QORTable* table, int64_t column, const char* key);

// Columns.
const char* QORTable_getColumnName(QORTable* table, int64_t column);
const char* QORTable_getColumnLabel(QORTable* table, int64_t column);
const char* QORTable_getColumnType(QORTable* table, int64_t column);
int64_t QORTable_getColumnWidth(QORTable* table, int64_t column);
int64_t QORTable_getColumnArrayNItems(QORTable* table, int64_t column);
const char* QORTable_getColumnFormat(QORTable* table, int64_t column);

// Cells.  Values come back as stored, missing-value markers included;
// texts and bytes point into memory the table owns.
const char* QORTable_getStringValue(QORTable* table, int64_t row, int64_t column);
const void* QORTable_getBinaryValue(QORTable* table, int64_t row, int64_t column);
int64_t QORTable_getBinaryNBytes(QORTable* table, int64_t row, int64_t column);
const char* QORTable_getBinaryBase64Value(QORTable* table, int64_t row, int64_t column);
int32_t QORTable_getInt32Value(QORTable* table, int64_t row, int64_t column);
int32_t QORTable_getInt32ArrayValue(QORTable* table, int64_t row, int64_t column, int64_t item);
int64_t QORTable_getInt64Value(QORTable* table, int64_t row, int64_t column);
int64_t QORTable_getInt64ArrayValue(QORTable* table, int64_t row, int64_t column, int64_t item);
const char* QORTable_getInt64ValueAsString(QORTable* table, int64_t row, int64_t column);
const char* QORTable_getInt64ArrayValueAsString(QORTable* table, int64_t row, int64_t column,
                                                int64_t item);
double QORTable_getDoubleValue(QORTable* table, int64_t row, int64_t column);
double QORTable_getDoubleArrayValue(QORTable* table, int64_t row, int64_t column, int64_t item);
int32_t QORTable_getDateValue(QORTable* table, int64_t row, int64_t column);
int64_t QORTable_getTimeValue(QORTable* table, int64_t row, int64_t column);
const char* QORTable_getTimeValueAsString(QORTable* table, int64_t row, int64_t column);
int64_t QORTable_getDatetimeValue(QORTable* table, int64_t row, int64_t column);
const char* QORTable_getDatetimeValueAsString(QORTable* table, int64_t row, int64_t column);
