// Opening a table value through the table reader "zrwyl", and the table's
// end.  A table keeps the reader and the opened table for its whole life;
// the value it came from stays as it was.
#include <cstring>

#include "qor/value.h"
#include "table_parts.h"
#include "value_internal.h"

namespace {

// The class name used in the pool name and in the pool and allocation failure statuses.
constexpr const char* kClassName = "QORTable";

// What getTable made so far; given back in reverse order when a later step
// fails.
struct OpeningParts {
    ZRPool* pool = nullptr;
    ZRExtension* extension = nullptr;
    ZRWylReader* reader = nullptr;
    // Set only when reader->open succeeds, so undo closes it only through a reader that exists.
    ZRWylTable* opened = nullptr;

    // Gives parts back in reverse order of creation: opened table, reader, extension, then the
    // pool.
    void undo() {
        if (opened != nullptr && reader->close != nullptr) reader->close(reader, 0, 0, &opened);
        if (reader != nullptr && reader->release != nullptr) reader->release(&reader);
        if (extension != nullptr) extension->release(extension);
        if (pool != nullptr) pool->destroy(pool);
    }
};

template <class... Args>
QORTable* failOpening(QORValue* value, OpeningParts& parts, StatusCode<Args...> status, StatusArgumentOf<Args>... args) {
    reportStatus(value, status, args...);
    parts.undo();
    return nullptr;
}

// Each column starts its own attribute walk at the head of its list.
void placeCursors(QORTable* table, const ZRWylTable& opened) {
    // columnAttributeCursors must already hold ncols entries; a column whose operations lack
    // findAttribute keeps its zeroed cursor.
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
    // A bare value only has its error text cleared: no kernel call is made and no status is
    // reported.
    if (isBareValue(value)) {
        value->errorText[0] = '\0';
        return nullptr;
    }
    value->errorText[0] = '\0';
    ThreadAttachment thread(kernelTable);
    // A failed attach returns null without reporting a status.
    if (!thread.attached()) return nullptr;

    OpeningParts parts;
    if (value->record == nullptr) return failOpening(value, parts, QOR_E_NO_KERNEL_DATA);
    parts.pool = createClassPool(kernelTable, value->journal, "QORTable pool");
    if (parts.pool == nullptr) return failOpening(value, parts, QOR_E_POOL, kClassName);
    parts.extension = kernelTable->loadExtension(kernelTable, u"zrwyl", 5, value->journal);
    if (parts.extension == nullptr) return failOpening(value, parts, QOR_E_EXTENSION, "zrWyl");
    const uint8_t descriptor[32] = {};
    parts.reader = static_cast<ZRWylReader*>(parts.extension->createInstance(parts.extension, descriptor, value->journal));
    if (parts.reader == nullptr) return failOpening(value, parts, QOR_E_EXTENSION_OBJECT, "zrWyl");

    // Only a table value carries table data; the payload of any other type
    // is no input for the reader.
    const void* tableData = reinterpret_cast<const void*>(value->record->value);
    if (value->record->type == QOR_TYPE_TABLE && tableData != nullptr && parts.reader->open != nullptr) {
        parts.opened = parts.reader->open(parts.reader, tableData);
    }
    // A wrong value type, a null payload, a reader without open and a failed open all report the
    // same QOR_E_TABLE_OPEN.
    if (parts.opened == nullptr) return failOpening(value, parts, QOR_E_TABLE_OPEN);

    auto* table = static_cast<QORTable*>(poolAllocZeroed(parts.pool, sizeof(QORTable)));
    if (table == nullptr) return failOpening(value, parts, QOR_E_ALLOC_NAMED, kClassName);
    table->pool = parts.pool;
    table->journal = value->journal;
    table->soptions = value->soptions;
    table->locale = value->locale;
    table->openedTable = parts.opened;
    table->readerExtension = parts.extension;
    table->readerInstance = parts.reader;

    // A negative ncols is treated as 0, so the cursor array asks for 0 bytes.
    const int64_t columns = parts.opened->ncols > 0 ? parts.opened->ncols : 0;
    table->columnAttributeCursors =
        static_cast<ZRWylAttribute**>(poolAllocZeroed(parts.pool, static_cast<uint64_t>(columns) * sizeof(ZRWylAttribute*)));
    // From here the table owns the pool, reader and opened table, so the failure goes through
    // QORTable_destroy instead of parts.undo.
    if (table->columnAttributeCursors == nullptr) {
        reportStatus(value, QOR_E_ALLOC_NAMED, kClassName);
        QORTable_destroy(table);
        return nullptr;
    }
    // Cursors are placed before prepare runs on the opened table.
    placeCursors(table, *parts.opened);
    if (parts.opened->operations != nullptr && parts.opened->operations->prepare != nullptr) {
        parts.opened->operations->prepare(parts.opened, 1);
    }
    // typeTag is set only once every step has succeeded.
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
    // If the thread can't attach, nothing is released and the table is left as it was.
    if (!thread.attached()) return;
    ZRWylReader* reader = table->readerInstance;
    // The opened table is closed before its reader is released, the same order undo uses.
    if (table->openedTable != nullptr && reader != nullptr && reader->close != nullptr) {
        reader->close(reader, 0, 0, &table->openedTable);
    }
    if (reader != nullptr && reader->release != nullptr) reader->release(&table->readerInstance);
    if (table->readerExtension != nullptr) table->readerExtension->release(table->readerExtension);
    wipeAndReleasePool(table, sizeof(QORTable));
}

const char* QORTable_getLastErrorMessage(QORTable* table) {
    // A null table gets the shared destroyed text, never null.
    if (table == nullptr) return QOR_DESTROYED_TEXT;
    return table->errorText;
}
