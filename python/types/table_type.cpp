// The Python type MV_QORTable over the client's QORTable: a result table
// read by its description, cell by cell, by attribute, or whole as row
// tuples (toTuples, written by hand).
#include <cstring>
#include <type_traits>

#include "qor/table.h"
#include "qor/table_cell.h"
#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/wrapper_type.h"
#include "runtime/wrappers.h"
#include "types/common_methods.h"
#include "types/table_to_tuples.h"

namespace {

// A table keeps its reader and its pool to itself; both go with it even when
// the response its value came from was destroyed first.
using Table = binding::WrapperSet<"MV_QORTable", QORTable, binding::ClientMemory::ownPool>;
using Common = CommonMethods<Table>;
using binding::DoubleResult;
using binding::Int32Result;
using binding::Int64Result;
using binding::OpaquePointer;
using binding::TextResult;

// The text of a string cell with its length in bytes.
struct CellText {
    const char* text;  // null: no text, None
    size_t length;
};

// The getter gives a char cell's text where the row holds it, followed by
// the next cells and not by a NUL: it is bounded as the row conversion
// bounds it.  A varchar cell points at a NUL-terminated text of the table's.
CellText stringCell(QORTable* table, int64_t row, int64_t column) {
    const char* text = QORTable_getStringValue(table, row, column);
    if (text == nullptr) return {nullptr, 0};
    // The getter gave a text, so the table is open and the column is there.
    const ZRWylColumn& record = table->openedTable->columns[column];
    if (record.type != QOR_COLUMN_CHAR) return {text, std::strlen(text)};
    const qorcell::Bytes bounded = qorcell::fixedText(reinterpret_cast<const uint8_t*>(text), record);
    return {bounded.data, static_cast<size_t>(bounded.length)};
}

// As TextResult: UTF-8 with "surrogateescape", None for no text.
struct CellTextResult {
    template <class R>
    static PyObject* make(R value, const binding::CallContext&) {
        static_assert(std::is_same_v<R, CellText>, "a cell text result needs a CellText");
        if (value.text == nullptr) Py_RETURN_NONE;
        return PyUnicode_DecodeUTF8(value.text, static_cast<Py_ssize_t>(value.length), "surrogateescape");
    }
};

PyMethodDef tableMethods[] = {
    Common::destroy<QORTable_destroy>(),
    Common::getTypeName(),
    Common::getSOptions(),
    Common::isNULL(),
    Table::noArgs<"getName", QORTable_getName, TextResult>(),
    Table::noArgs<"getLabel", QORTable_getLabel, TextResult>(),
    Table::noArgs<"getTitle", QORTable_getTitle, TextResult>(),
    Table::noArgs<"getNColumns", QORTable_getNColumns, Int64Result>(),
    Table::noArgs<"getNRows", QORTable_getNRows, Int64Result>(),
    Table::oneArg<"getColumnName", QORTable_getColumnName, TextResult>(),
    Table::oneArg<"getColumnLabel", QORTable_getColumnLabel, TextResult>(),
    Table::oneArg<"getColumnType", QORTable_getColumnType, TextResult>(),
    Table::oneArg<"getColumnWidth", QORTable_getColumnWidth, Int64Result>(),
    Table::oneArg<"getColumnArrayNItems", QORTable_getColumnArrayNItems, Int64Result>(),
    Table::oneArg<"getColumnFormat", QORTable_getColumnFormat, TextResult>(),
    // Cells.
    Table::tupleArgs<"getStringValue", stringCell, CellTextResult>(),
    Table::tupleArgs<"getBinaryValue", QORTable_getBinaryValue, OpaquePointer>(),
    Table::tupleArgs<"getBinaryNBytes", QORTable_getBinaryNBytes, Int64Result>(),
    Table::tupleArgs<"getBinaryBase64Value", QORTable_getBinaryBase64Value, TextResult>(),
    Table::tupleArgs<"getDateValue", QORTable_getDateValue, Int32Result>(),
    Table::tupleArgs<"getTimeValue", QORTable_getTimeValue, Int64Result>(),
    Table::tupleArgs<"getTimeValueAsString", QORTable_getTimeValueAsString, TextResult>(),
    Table::tupleArgs<"getDatetimeValue", QORTable_getDatetimeValue, Int64Result>(),
    Table::tupleArgs<"getDatetimeValueAsString", QORTable_getDatetimeValueAsString, TextResult>(),
    Table::tupleArgs<"getInt64Value", QORTable_getInt64Value, Int64Result>(),
    Table::tupleArgs<"getInt64ValueAsString", QORTable_getInt64ValueAsString, TextResult>(),
    Table::tupleArgs<"getInt64ArrayValue", QORTable_getInt64ArrayValue, Int64Result>(),
    Table::tupleArgs<"getInt64ArrayValueAsString", QORTable_getInt64ArrayValueAsString, TextResult>(),
    Table::tupleArgs<"getInt32Value", QORTable_getInt32Value, Int32Result>(),
    Table::tupleArgs<"getInt32ArrayValue", QORTable_getInt32ArrayValue, Int32Result>(),
    Table::tupleArgs<"getDoubleValue", QORTable_getDoubleValue, DoubleResult>(),
    Table::tupleArgs<"getDoubleArrayValue", QORTable_getDoubleArrayValue, DoubleResult>(),
    Common::getLastErrorMessage<QORTable_getLastErrorMessage>(),
    // Table attributes.
    Table::noArgs<"getNextAttributeKey", QORTable_getNextAttributeKey, TextResult>(),
    Table::oneArg<"getAttributeType", QORTable_getAttributeType, TextResult>(),
    Table::oneArg<"getAttributeNItems", QORTable_getAttributeNItems, Int64Result>(),
    Table::oneArg<"getInt32Attribute", QORTable_getInt32Attribute, Int32Result>(),
    Table::tupleArgs<"getInt32ArrayAttributeItem", QORTable_getInt32ArrayAttributeItem, Int32Result>(),
    Table::oneArg<"getInt64Attribute", QORTable_getInt64Attribute, Int64Result>(),
    Table::oneArg<"getInt64AttributeAsString", QORTable_getInt64AttributeAsString, TextResult>(),
    Table::tupleArgs<"getInt64ArrayAttributeItem", QORTable_getInt64ArrayAttributeItem, Int64Result>(),
    Table::tupleArgs<"getInt64ArrayAttributeItemAsString", QORTable_getInt64ArrayAttributeItemAsString,
                     TextResult>(),
    Table::oneArg<"getStringAttribute", QORTable_getStringAttribute, TextResult>(),
    Table::oneArg<"getDoubleAttribute", QORTable_getDoubleAttribute, DoubleResult>(),
    Table::tupleArgs<"getDoubleArrayAttributeItem", QORTable_getDoubleArrayAttributeItem, DoubleResult>(),
    // Column attributes.
    Table::oneArg<"getNextColumnAttributeKey", QORTable_getNextColumnAttributeKey, TextResult>(),
    Table::tupleArgs<"getColumnAttributeType", QORTable_getColumnAttributeType, TextResult>(),
    Table::tupleArgs<"getColumnAttributeNItems", QORTable_getColumnAttributeNItems, Int64Result>(),
    Table::tupleArgs<"getColumnInt32Attribute", QORTable_getColumnInt32Attribute, Int32Result>(),
    Table::tupleArgs<"getColumnInt32ArrayAttributeItem", QORTable_getColumnInt32ArrayAttributeItem,
                     Int32Result>(),
    Table::tupleArgs<"getColumnInt64Attribute", QORTable_getColumnInt64Attribute, Int64Result>(),
    Table::tupleArgs<"getColumnInt64AttributeAsString", QORTable_getColumnInt64AttributeAsString,
                     TextResult>(),
    Table::tupleArgs<"getColumnInt64ArrayAttributeItem", QORTable_getColumnInt64ArrayAttributeItem,
                     Int64Result>(),
    Table::tupleArgs<"getColumnInt64ArrayAttributeItemAsString",
                     QORTable_getColumnInt64ArrayAttributeItemAsString, TextResult>(),
    Table::tupleArgs<"getColumnStringAttribute", QORTable_getColumnStringAttribute, TextResult>(),
    Table::tupleArgs<"getColumnDoubleAttribute", QORTable_getColumnDoubleAttribute, DoubleResult>(),
    Table::tupleArgs<"getColumnDoubleArrayAttributeItem", QORTable_getColumnDoubleArrayAttributeItem,
                     DoubleResult>(),
    {"toTuples", binding::fastCall(&tableToTuples), METH_FASTCALL, nullptr},
    binding::kEndOfMethods,
};

}  // namespace

PyTypeObject tableType = binding::makeWrapperType({
    .qualifiedName = "py313mivo.MV_QORTable",
    .doc = "::QORTable",
    .methods = tableMethods,
    .init = Table::plainConstructor,
    .dealloc = Table::deallocator<QORTable_destroy>,
});
