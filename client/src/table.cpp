// QORTable: opening a table value through the table reader "zrwyl" and the
// table's end, the descriptions of the table and its columns, the pieces of
// text its operations share, and the names of the column types.
#include <cstring>
#include <iterator>

#include "kernel/bridge/bridge_messages.h"
#include "kernel/text/text_wide.h"
#include "qor/table.h"
#include "qor/value.h"
#include "table_internal.h"
#include "value_internal.h"

using namespace qorclient;

// Opening a table value through the table reader "zrwyl", and the table's
// end.  A table keeps the reader and the opened table for its whole life;
// the value it came from stays as it was.

namespace {

constexpr const char* kClassName = "QORTable";

// What getTable made so far.  Unless the table takes it over, it goes back
// in reverse order on every way out: the opened table, the reader, the
// extension, and last, with `made`, the pool.
struct OpeningParts {
    FrameAndPool made;  // the pool alone: a table shares its value's frame
    ZRExtension* extension = nullptr;
    ZRWylReader* reader = nullptr;
    ZRWylTable* opened = nullptr;

    OpeningParts() = default;
    OpeningParts(const OpeningParts&) = delete;
    OpeningParts& operator=(const OpeningParts&) = delete;
    ~OpeningParts() {
        if (opened != nullptr && reader->close != nullptr) reader->close(reader, 0, 0, &opened);
        if (reader != nullptr && reader->release != nullptr) reader->release(&reader);
        if (extension != nullptr) extension->release(extension);
    }

    // The table holds all of it from now on; its destroy gives it back.
    void handOver(QORTable* table) {
        table->pool = made.handOverPool();
        table->openedTable = opened;
        table->readerExtension = extension;
        table->readerInstance = reader;
        opened = nullptr;
        reader = nullptr;
        extension = nullptr;
    }
};

template <class... Args>
QORTable* failOpening(QORValue* value, StatusCode<Args...> status, StatusArgumentOf<Args>... args) {
    reportStatus(value, status, args...);
    return nullptr;
}

// Each column starts its own attribute walk at the head of its list.
void placeCursors(QORTable* table, const ZRWylTable& opened) {
    const ZRWylTableOperations* operations = opened.operations;
    if (operations != nullptr && operations->findAttribute != nullptr) {
        table->attributeCursor = operations->findAttribute(table->openedTable, nullptr, 0);
    }
    if (opened.columns == nullptr) return;
    for (int64_t c = 0; c < opened.ncols; ++c) {
        ZRWylColumn* column = &opened.columns[c];
        if (column->operations != nullptr && column->operations->findAttribute != nullptr) {
            table->columnAttributeCursors[c] = column->operations->findAttribute(column, nullptr, 0);
        }
    }
}

}  // namespace

QORTable* QORValue_getTable(QORValue* value) {
    if (value == nullptr) return nullptr;
    if (isBareValue(value)) {
        value->errorText[0] = '\0';
        return nullptr;
    }
    value->errorText[0] = '\0';
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return nullptr;

    OpeningParts parts;
    if (value->record == nullptr) return failOpening(value, QOR_E_NO_KERNEL_DATA);
    ZRPool* pool = parts.made.makePool(kernelTable, value->journal, "QORTable pool");
    if (pool == nullptr) return failOpening(value, QOR_E_POOL, kClassName);
    parts.extension = kernelTable->loadExtension(kernelTable, u"zrwyl", 5, value->journal);
    if (parts.extension == nullptr) return failOpening(value, QOR_E_EXTENSION, "zrWyl");
    const uint8_t descriptor[32] = {};
    parts.reader = static_cast<ZRWylReader*>(parts.extension->createInstance(parts.extension, descriptor, value->journal));
    if (parts.reader == nullptr) return failOpening(value, QOR_E_EXTENSION_OBJECT, "zrWyl");

    // Only a table value carries table data; the payload of any other type
    // is no input for the reader.
    const void* tableData = reinterpret_cast<const void*>(value->record->value);
    if (value->record->type == QOR_TYPE_TABLE && tableData != nullptr && parts.reader->open != nullptr) {
        parts.opened = parts.reader->open(parts.reader, tableData);
    }
    ZRWylTable* opened = parts.opened;
    if (opened == nullptr) return failOpening(value, QOR_E_TABLE_OPEN);

    auto* table = static_cast<QORTable*>(poolAllocZeroed(pool, sizeof(QORTable)));
    if (table == nullptr) return failOpening(value, QOR_E_ALLOC_NAMED, kClassName);
    parts.handOver(table);
    table->journal = value->journal;
    table->soptions = value->soptions;
    table->locale = value->locale;

    const int64_t columns = opened->ncols > 0 ? opened->ncols : 0;
    table->columnAttributeCursors =
        static_cast<ZRWylAttribute**>(poolAllocZeroed(pool, static_cast<uint64_t>(columns) * sizeof(ZRWylAttribute*)));
    if (table->columnAttributeCursors == nullptr) {
        reportStatus(value, QOR_E_ALLOC_NAMED, kClassName);
        QORTable_destroy(table);
        return nullptr;
    }
    placeCursors(table, *opened);
    if (opened->operations != nullptr && opened->operations->prepare != nullptr) {
        opened->operations->prepare(opened, 1);
    }
    table->typeTag = "table";
    return table;
}

void QORTable_destroy(QORTable* table) {
    if (table == nullptr) return;
    // A bare table holds nothing of the kernel's: it is only wiped.
    if (table->pool == nullptr && table->readerInstance == nullptr && table->readerExtension == nullptr) {
        wipeAndReleasePool(table, sizeof(QORTable));
        return;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    ZRWylReader* reader = table->readerInstance;
    if (table->openedTable != nullptr && reader != nullptr && reader->close != nullptr) {
        reader->close(reader, 0, 0, &table->openedTable);
    }
    if (reader != nullptr && reader->release != nullptr) reader->release(&table->readerInstance);
    if (table->readerExtension != nullptr) table->readerExtension->release(table->readerExtension);
    wipeAndReleasePool(table, sizeof(QORTable));
}

const char* QORTable_getLastErrorMessage(QORTable* table) {
    if (table == nullptr) return QOR_DESTROYED_TEXT;
    return table->errorText;
}

// The table's and its columns' descriptions, read from the opened table's
// records.

namespace {

// Reads `field` of the opened table.
template <class R, class Field>
R tableField(QORTable* table, R fallback, Field&& field) {
    return readOpenedTable<R>(table, fallback, [&](QORTable*, const ZRWylTable& opened) { return field(opened); });
}

// Reads `field` of one column record.
template <class R, class Field>
R columnField(QORTable* table, int64_t column, R fallback, Field&& field) {
    return readOpenedTable<R>(table, fallback, [&](QORTable* t, const ZRWylTable& opened) {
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
    return columnField<int64_t>(table, column, 0, [](const ZRWylColumn& c) { return c.vector_length; });
}

// The column lookup and the number text that the table's operations share.

namespace qorclient {

const ZRWylColumn* tableColumnAt(QORTable* table, const ZRWylTable& opened, int64_t column,
                                 StatusCode<int64_t, int64_t, int64_t> rangeStatus) {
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
    if (length >= QOR_TABLE_NUMBER_TEXT_BYTES) length = QOR_TABLE_NUMBER_TEXT_BYTES - 1;
    table->numberText[length] = '\0';
    uint64_t start = 0;
    while (start < length && isInRangeTable(static_cast<unsigned char>(table->numberText[start])) != 0) ++start;
    return table->numberText + start;
}

}  // namespace qorclient

// The names of the column type codes, as getColumnType gives them.

namespace {

constexpr const char* kScalarNames[] = {
    "int32", "int64", "double", "char", "varchar", "decsext", "binary",
    "varbinary", "date", "time", "datetime", "kiv-date", "kiv-time", "kiv-datetime",
};

constexpr const char* kArrayNames[] = {
    "int32-array",    "int64-array",     "double-array",   "char-array",     "varchar-array",
    "decsext-array",  "binary-array",    "varbinary-array", "date-array",    "time-array",
    "datetime-array", "kiv-date-array",  "kiv-time-array", "kiv-datetime-array",
};

static_assert(std::size(kScalarNames) == 14 && std::size(kArrayNames) == 14);

}  // namespace

const char* QORColumnType_name(int32_t code, int64_t vectorLength) {
    if (code < 0 || code >= static_cast<int32_t>(std::size(kScalarNames))) return "unknown";
    return vectorLength >= 2 ? kArrayNames[code] : kScalarNames[code];
}
