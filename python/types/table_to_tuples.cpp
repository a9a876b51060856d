// MV_QORTable.toTuples(errors, datetimeFn, dateFn, timeFn): a list with one
// tuple per row.  Numbers become ints and floats (a NaN double None), texts
// strs without their trailing blanks, binary cells bytes, and dates, times
// and datetimes the callbacks' results, or pandas.NaT when missing.  Rows
// come from the reader's own row fetch, with no client call per cell.
#include "types/table_to_tuples.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/text/text_utf8.h"
#include "kernel/zr_abi.h"
#include "module/client_types.h"
#include "qor/table.h"
#include "qor/table_cell.h"
#include "runtime/argument_converters.h"
#include "types/imported_attribute.h"
#include "types/python_ref.h"

namespace {

constexpr const char* kWrapper = "MV_QORTable_toTuples";
constexpr Py_ssize_t kArgumentCount = 4;

// What a missing date, time or datetime becomes.
ImportedAttribute pandasNotATime{"pandas", "NaT"};

struct RowConversion {
    const char* errors;  // error handler for text cells; null: strict
    PyObject* datetimeFn;
    PyObject* dateFn;
    PyObject* timeFn;
    PyObject* notATime;  // pandas.NaT
};

// The slots a column fills: one per item for numbers and dates, one for a
// text or binary cell, none for the kinds the conversion passes over.  The
// tuple is as wide as these add up to, so every slot holds an object.
int64_t slotsOf(const ZRWylColumn& column) {
    switch (column.type) {
        case QOR_COLUMN_INT32:
        case QOR_COLUMN_INT64:
        case QOR_COLUMN_DOUBLE:
        case QOR_COLUMN_DATE:
        case QOR_COLUMN_TIME:
        case QOR_COLUMN_DATETIME:
            return column.vector_length > 0 ? column.vector_length : 0;
        case QOR_COLUMN_CHAR:
        case QOR_COLUMN_VARCHAR:
        case QOR_COLUMN_DECSEXT:
        case QOR_COLUMN_BINARY:
        case QOR_COLUMN_VARBINARY:
            return 1;
        default:
            return 0;
    }
}

bool isAscii(const char* text, uint64_t length) {
    uint64_t bits = 0;
    uint64_t i = 0;
    for (; i + sizeof bits <= length; i += sizeof bits) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        bits |= word;
    }
    for (; i < length; ++i) bits |= static_cast<uint8_t>(text[i]);
    return (bits & 0x8080808080808080ull) == 0;
}

// An ASCII text of two characters or more is copied straight into a new
// str, which is what the UTF-8 decoder makes of it; any other text goes
// through the decoder, which gives the empty and one-character strs it
// shares and calls the error handler.
PyObject* decodeTrimmed(const char* text, uint64_t length, const char* errors) {
    const uint64_t trimmed = trimTrailingBlanks(text, length, 0);
    if (trimmed < 2 || trimmed > static_cast<uint64_t>(PY_SSIZE_T_MAX) || !isAscii(text, trimmed))
        return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(trimmed), errors);
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(trimmed), 127);
    if (str == nullptr) return nullptr;
    std::memcpy(PyUnicode_DATA(str), text, trimmed);
    return str;
}

// A char cell's text never reaches into the next cell; a character cut by
// the column's width is left out.
PyObject* charCell(const uint8_t* cell, const ZRWylColumn& column, const char* errors) {
    const qorcell::Bytes text = qorcell::fixedText(cell, column);
    return decodeTrimmed(text.data, utf8CompleteLengthN(text.data, text.length), errors);
}

PyObject* varcharCell(const uint8_t* cell, const char* errors) {
    const qorcell::Bytes text = qorcell::varyingData(cell);
    if (text.length == 0) return PyUnicode_FromStringAndSize("", 0);
    return decodeTrimmed(text.data, text.length, errors);
}

PyObject* binaryCell(const uint8_t* cell, const ZRWylColumn& column) {
    const qorcell::Bytes bytes = qorcell::fixedBinary(cell, column);
    return PyBytes_FromStringAndSize(bytes.data, static_cast<Py_ssize_t>(bytes.length));
}

PyObject* varbinaryCell(const uint8_t* cell) {
    const qorcell::Bytes bytes = qorcell::varyingData(cell);
    if (bytes.length == 0) return PyBytes_FromStringAndSize("", 0);
    return PyBytes_FromStringAndSize(bytes.data, static_cast<Py_ssize_t>(bytes.length));
}

PyObject* timeItem(int64_t count, bool missing, PyObject* callback, PyObject* notATime) {
    if (missing) return Py_NewRef(notATime);
    PyRef number(PyLong_FromLongLong(count));
    if (!number) return nullptr;
    return PyObject_CallOneArg(callback, number.get());
}

// One item (or the one slot) of a cell; null with an exception set.
PyObject* cellItem(const uint8_t* cell, const ZRWylColumn& column, int64_t item, const RowConversion& conversion) {
    switch (column.type) {
        case QOR_COLUMN_INT32:
            return PyLong_FromLong(qorcell::numberItem<int32_t>(cell, item));
        case QOR_COLUMN_INT64:
            return PyLong_FromLongLong(qorcell::numberItem<int64_t>(cell, item));
        case QOR_COLUMN_DOUBLE: {
            const double number = qorcell::numberItem<double>(cell, item);
            if (std::isnan(number)) Py_RETURN_NONE;
            return PyFloat_FromDouble(number);
        }
        case QOR_COLUMN_CHAR:
        case QOR_COLUMN_DECSEXT:
            return charCell(cell, column, conversion.errors);
        case QOR_COLUMN_VARCHAR:
            return varcharCell(cell, conversion.errors);
        case QOR_COLUMN_BINARY:
            return binaryCell(cell, column);
        case QOR_COLUMN_VARBINARY:
            return varbinaryCell(cell);
        case QOR_COLUMN_DATE: {
            const int32_t count = qorcell::numberItem<int32_t>(cell, item);
            return timeItem(count, count == QOR_MISSING_DATE, conversion.dateFn, conversion.notATime);
        }
        case QOR_COLUMN_TIME: {
            const int64_t count = qorcell::numberItem<int64_t>(cell, item);
            return timeItem(count, count == QOR_MISSING_TIME, conversion.timeFn, conversion.notATime);
        }
        case QOR_COLUMN_DATETIME: {
            const int64_t count = qorcell::numberItem<int64_t>(cell, item);
            return timeItem(count, count == QOR_MISSING_TIME, conversion.datetimeFn, conversion.notATime);
        }
        default:
            PyErr_SetString(PyExc_SystemError, "a column without slots was read");
            return nullptr;
    }
}

// Python code runs between two cells: the callbacks, and the error handler
// of a text cell's decoding.  Such a cell is followed by a look at the
// table's reader (RowSource::resume).
bool runsPythonCode(int32_t type) {
    switch (type) {
        case QOR_COLUMN_CHAR:
        case QOR_COLUMN_VARCHAR:
        case QOR_COLUMN_DECSEXT:
        case QOR_COLUMN_DATE:
        case QOR_COLUMN_TIME:
        case QOR_COLUMN_DATETIME:
            return true;
        default:
            return false;
    }
}

// The rows of the table as the conversion reads them.  Python code that runs
// during the conversion may read the table through the getters or another
// toTuples, which moves the reader to another row.  (A destroy of the table,
// or of what it belongs to, waits for the conversion to end.)  After Python
// code the source looks whether the reader was moved, and if so fetches the
// current row again, this time and for every later row by its number.
class RowSource {
  public:
    RowSource(QORTable* table, ZRWylTable* opened)
        : table_(table), opened_(opened), fetch_(opened->operations->fetchRow) {}

    // Row i, the rows taken in order from the first; null when the reader
    // gives none.
    const uint8_t* row(int64_t i) {
        // Flag 1 starts the reader again at the first row.
        const ZRWylRow* fetched = byNumber_ ? fetch_(opened_, i, 0) : fetch_(opened_, -1, i == 0 ? 1 : 0);
        fetchesSeen_ = ++table_->rowFetches;
        current_ = i;
        return fetched != nullptr ? fetched->bytes : nullptr;
    }

    // After Python code ran: true with `bytes` the current row's bytes, or
    // false with an exception set when the row cannot be had again.
    bool resume(const uint8_t*& bytes) {
        if (table_->rowFetches == fetchesSeen_) return true;
        byNumber_ = true;
        bytes = row(current_);
        if (bytes == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "the table reader gave no row after a callback had moved it");
            return false;
        }
        return true;
    }

  private:
    QORTable* table_;
    ZRWylTable* opened_;
    ZRWylRow* (*fetch_)(ZRWylTable*, int64_t, int32_t);
    uint64_t fetchesSeen_ = 0;
    int64_t current_ = 0;
    bool byNumber_ = false;
};

// Whether the collector could find a cycle through `object`.
bool mayBeInCycle(PyObject* object) { return PyObject_IS_GC(object) && PyObject_GC_IsTracked(object); }

PyObject* rowTuple(RowSource& source, const uint8_t* row, const ZRWylColumn* columns, int64_t nColumns,
                   Py_ssize_t width, const RowConversion& conversion) {
    PyRef tuple(PyTuple_New(width));
    if (!tuple) return nullptr;
    Py_ssize_t slot = 0;
    bool atomic = true;
    for (int64_t c = 0; c < nColumns; ++c) {
        const ZRWylColumn& column = columns[c];
        const int64_t slots = slotsOf(column);
        const bool checked = runsPythonCode(column.type);
        for (int64_t item = 0; item < slots; ++item) {
            PyObject* converted = cellItem(row + column.offset, column, item, conversion);
            if (converted == nullptr) return nullptr;
            PyTuple_SET_ITEM(tuple.get(), slot++, converted);
            if (atomic && mayBeInCycle(converted)) atomic = false;
            if (checked && !source.resume(row)) return nullptr;
        }
    }
    // A tuple of numbers and texts can be in no cycle: the collector would
    // stop tracking it at its first look, as it does with every such tuple,
    // so it is spared that look over each of the rows.
    if (atomic) PyObject_GC_UnTrack(tuple.get());
    return tuple.release();
}

PyObject* convertRows(QORTable* table, int64_t nRows, int64_t nColumns, const RowConversion& conversion) {
    ZRWylTable* opened = table->openedTable;
    const ZRWylColumn* columns = opened->columns;
    if (columns == nullptr || opened->operations == nullptr || opened->operations->fetchRow == nullptr) {
        return PyList_New(0);
    }
    RowSource source(table, opened);
    PyRef list(PyList_New(static_cast<Py_ssize_t>(nRows)));
    if (!list) return nullptr;
    Py_ssize_t width = 0;
    for (int64_t i = 0; i < nRows; ++i) {
        const uint8_t* row = source.row(i);
        if (row == nullptr) {
            // The reader ran out early: the list holds the rows it gave.
            if (PyList_SetSlice(list.get(), static_cast<Py_ssize_t>(i), static_cast<Py_ssize_t>(nRows), nullptr) != 0)
                return nullptr;
            break;
        }
        if (i == 0) {
            for (int64_t c = 0; c < nColumns; ++c) width += static_cast<Py_ssize_t>(slotsOf(columns[c]));
        }
        PyObject* tuple = rowTuple(source, row, columns, nColumns, width, conversion);
        if (tuple == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple);
    }
    return list.release();
}

}  // namespace

PyObject* tableToTuples(PyObject* self, PyObject* const* args, Py_ssize_t given) {
    if (given != kArgumentCount) {
        binding::raiseArgumentCountError(kWrapper, kArgumentCount, given);
        return nullptr;
    }
    // The callbacks may destroy the table or what it belongs to: the table is
    // marked as used, so that such a destroy waits for the conversion to end.
    binding::SelfArgument<QORTable> selfArgument;
    if (!binding::convertOne(selfArgument, self, kWrapper, 1)) return nullptr;
    binding::ArgumentConverter<const char*> errors;
    if (!binding::convertOne(errors, args[0], kWrapper, 2)) return nullptr;

    QORTable* table = selfArgument.get();
    const int64_t nRows = QORTable_getNRows(table);
    if (PyErr_Occurred()) return nullptr;
    const int64_t nColumns = QORTable_getNColumns(table);
    if (PyErr_Occurred()) return nullptr;
    ZRWylTable* opened = table != nullptr ? table->openedTable : nullptr;

    PyRef notATime(pandasNotATime.get());
    if (!notATime) return nullptr;

    if (opened == nullptr || nRows <= 0 || nColumns <= 0) return PyList_New(0);
    const RowConversion conversion{
        .errors = errors.get(),
        .datetimeFn = args[1],
        .dateFn = args[2],
        .timeFn = args[3],
        .notATime = notATime.get(),
    };
    return convertRows(table, nRows, nColumns, conversion);
}
