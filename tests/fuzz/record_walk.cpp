/*
 * Shared checks for the fuzz targets. require aborts the run on a broken promise, and touch and
 * touchText sum bytes into a volatile sink so that every read really happens. The table reader,
 * transport and pool are made on first use and kept in function-local statics. readValues walks
 * value records recursively and hands table values to readTable. readTable opens the data with the
 * reader, reads the names and attributes, reads every cell row by row and then the last row again,
 * and finally closes the table. readCell picks how many bytes of a cell to read from the column's
 * type and vector length.
 */
#include "record_walk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devkernel/core/extensions.h"
#include "devkernel/memory/pools.h"
#include "devkernel/transport/table_data.h"

namespace fuzz {
namespace {

// Column type codes as the client reads them.
constexpr int32_t kInt32 = 0, kInt64 = 1, kDouble = 2, kChar = 3, kVarchar = 4, kVarbinary = 7, kDate = 8,
                  kTime = 9, kDatetime = 10;

// Every touch adds its byte sum here, and because the variable is volatile the store, and with it
// the reads that feed the sum, stays.
volatile uint64_t sink;

// Loads a kernel extension by its UTF-16 name and that name's length in units ("zrwyl" is 5). A
// missing extension aborts the run, so callers never get null.
ZRExtension* loadExtension(const char16_t* name, uint64_t units) {
    ZRExtension* extension = zrdev::loadExtension(nullptr, name, units, nullptr);
    require(extension != nullptr, "the kernel has the extension");
    return extension;
}

// Copies the bytes into a T instead of casting the pointer, so `bytes` need not be aligned for T.
template <typename T>
T storedAt(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// An attribute list from its head, each one also found again by its key.
template <typename Find>
void readAttributes(ZRWylAttribute* first, Find&& find) {
    // Follows `next` until null; a null head reads nothing.
    for (ZRWylAttribute* at = first; at != nullptr; at = at->next) {
        touchText(at->key);
        // Its data is followed by a NUL, which `length` does not count.
        touch(at->data, at->length + 1);
        // The lookup by the attribute's own key text must give a non-null result, so the list and
        // findAttribute must agree on every key.
        require(find(at->key, std::strlen(at->key)) != nullptr, "an attribute is found by its own key");
    }
}

// One cell, item by item, as toTuples and the cell getters read it.  Open
// promised that the cell's items and its width fit the row.
void readCell(const ZRWylColumn& column, const uint8_t* cell) {
    // A vector_length below 1 counts as one item, so a scalar column with 0 still reads one item.
    const int64_t items = column.vector_length < 1 ? 1 : column.vector_length;
    // The full width is read first for every type, then the type's own items; e.g. an int64 column
    // with vector_length 3 reads `width` bytes, then 24.
    touch(cell, static_cast<size_t>(column.width));
    switch (column.type) {
    case kInt32:
    case kDate:
        touch(cell, static_cast<size_t>(4 * items));
        break;
    case kInt64:
    case kDouble:
    case kTime:
    case kDatetime:
        touch(cell, static_cast<size_t>(8 * items));
        break;
    case kVarchar:
    case kVarbinary:
        // Per item the address of the text or bytes, then their length.
        for (int64_t k = 0; k < items; ++k) {
            // Each item takes 16 bytes, an 8-byte address then an 8-byte length, so item 2 starts
            // at byte 32 of the cell.
            const uint8_t* slot = cell + 16 * k;
            const auto* data = storedAt<const char*>(slot);
            const auto length = storedAt<uint64_t>(slot + 8);
            // A null address is an item without data, and its length is then not used.
            if (data == nullptr) continue;
            touch(data, length);
            // Varchar data is also read up to and including a NUL, past `length`, as a C string.
            if (column.type == kVarchar) touchText(data);
        }
        break;
    case kChar:
        // getStringValue hands the cell out as a C string.
        touchText(reinterpret_cast<const char*>(cell));
        break;
    // Any other type code is read only through `width` above.
    default:
        break;
    }
}

void readRow(const ZRWylTable& table, const uint8_t* row) {
    // Each column's cell starts at that column's offset inside the row bytes.
    for (int64_t c = 0; c < table.ncols; ++c) readCell(table.columns[c], row + table.columns[c].offset);
}

// Reads the key, then whatever `value.value` points at, interpreted by `type`.
void readValue(const QORValueRecord& value) {
    touchText(value.key);
    switch (value.type) {
    case QOR_TYPE_STRING:
        touchText(reinterpret_cast<const char*>(value.value));
        break;
    case QOR_TYPE_BLOB:
        // The bytes and the NUL after them.
        require(value.count >= 0, "a blob has a length");
        touch(reinterpret_cast<const void*>(value.value), static_cast<size_t>(value.count) + 1);
        break;
    case QOR_TYPE_LIST:
        require(value.count >= 0, "a list has a count");
        // Recursion through readValues reads nested lists to any depth, with no limit.
        readValues(reinterpret_cast<QORValueRecord* const*>(value.value), value.count);
        break;
    case QOR_TYPE_TABLE:
    case QOR_TYPE_ITEMS: {
        const auto* embedded = reinterpret_cast<const zrdev::PobEmbeddedMessage*>(value.value);
        // A table or items value with a null pointer is skipped.
        if (embedded == nullptr) break;
        touch(embedded->bytes, embedded->length);
        // Items values are read only as raw bytes. readTable's false for refused data is ignored
        // here.
        if (value.type == QOR_TYPE_TABLE) readTable(embedded);
        break;
    }
    default:
        break;
    }
}

}  // namespace

// The message goes to stderr before abort, which libFuzzer reports as a crash.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

// Loads each of the `length` bytes into the sum; a length of zero reads nothing.
void touch(const void* bytes, size_t length) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    uint64_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += at[i];
    sink = sink + sum;
}

void touchText(const char* text) {
    // The terminating NUL is read too.
    if (text != nullptr) touch(text, std::strlen(text) + 1);
}

ZRWylReader* tableReader() {
    // Both statics are made on the first call only and then reused for the process. A failure
    // aborts instead of leaving a null static behind.
    static ZRExtension* extension = loadExtension(u"zrwyl", 5);
    static ZRWylReader* reader = [] {
        const uint8_t descriptor[32] = {};
        auto* made = static_cast<ZRWylReader*>(extension->createInstance(extension, descriptor, nullptr));
        require(made != nullptr, "the table reader is made");
        return made;
    }();
    return reader;
}

ZRPobConnection* transport() {
    // The loaded zrpob extension is used as a ZRPobExtension for its createConnection entry.
    static auto* extension = reinterpret_cast<ZRPobExtension*>(loadExtension(u"zrpob", 5));
    static ZRPobConnection* connection = [] {
        ZRPoolDescriptor descriptor{};
        // The connection gets a value-initialized pool descriptor and the name "fuzz".
        ZRPobConnection* made = extension->createConnection(extension, &descriptor, nullptr, "fuzz");
        require(made != nullptr, "the transport is made");
        return made;
    }();
    return connection;
}

ZRPool* pool() {
    static ZRPool* made = [] {
        // One pool for the whole process; each target resets it after its run.
        ZRPool* created = zrdev::createPool(nullptr, nullptr, nullptr, "fuzz");
        require(created != nullptr, "the pool is made");
        return created;
    }();
    return made;
}

void readValues(QORValueRecord* const* values, int64_t count) {
    // A zero count returns before the null check, so zero values may come with a null array. A
    // negative count with a null array still aborts.
    if (count == 0) return;
    require(values != nullptr, "values behind a count");
    for (int64_t i = 0; i < count; ++i) {
        require(values[i] != nullptr, "a value record behind its pointer");
        readValue(*values[i]);
    }
}

bool readTable(const void* tableData) {
    ZRWylReader* reader = tableReader();
    ZRWylTable* table = reader->open(reader, tableData);
    // A refused table is no failure: false tells the caller and nothing else is read.
    if (table == nullptr) return false;
    touchText(table->name);
    touchText(table->title);
    touchText(table->label);
    require(table->ncols >= 0 && table->nrows >= 0, "counts of columns and rows");
    require(table->ncols == 0 || table->columns != nullptr, "columns behind their count");
    const ZRWylTableOperations* operations = table->operations;
    // The call with a null key and length 0 is taken as the head of the table's attribute list;
    // each listed attribute is then looked up again by its key.
    readAttributes(operations->findAttribute(table, nullptr, 0),
                   [&](const char* key, uint64_t length) { return operations->findAttribute(table, key, length); });
    for (int64_t c = 0; c < table->ncols; ++c) {
        ZRWylColumn* column = &table->columns[c];
        touchText(column->name);
        touchText(column->label);
        touchText(column->format);
        // The same walk for each column's own attribute list, through the column's operations.
        readAttributes(column->operations->findAttribute(column, nullptr, 0), [&](const char* key, uint64_t length) {
            return column->operations->findAttribute(column, key, length);
        });
    }
    // toTuples: the next row each time, the first one with the restart flag.
    for (int64_t r = 0; r < table->nrows; ++r) {
        // A null row, or a row without bytes, before nrows rows have been fetched aborts the run.
        const ZRWylRow* row = operations->fetchRow(table, -1, r == 0 ? 1 : 0);
        require(row != nullptr && row->bytes != nullptr, "every row up to nrows is fetched");
        readRow(*table, row->bytes);
    }
    // One sequential fetch past nrows must give null, so a reader that gives more rows than it
    // counts stops the run.
    require(operations->fetchRow(table, -1, 0) == nullptr, "no row after the last one");
    // The cell getters: a row by its number.
    if (table->nrows > 0) {
        // Rows are numbered from 0: with nrows 4 this fetches row 3 and reads its cells a second
        // time.
        const ZRWylRow* last = operations->fetchRow(table, table->nrows - 1, 0);
        require(last != nullptr, "the last row is fetched by its number");
        readRow(*table, last->bytes);
    }
    // close gets the table's address so it can null the caller's pointer, which the next line
    // checks.
    reader->close(reader, 0, 0, &table);
    require(table == nullptr, "close clears the table");
    return true;
}

}  // namespace fuzz
