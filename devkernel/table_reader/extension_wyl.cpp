// "zrwyl": the table reader.  Each instance opens tables from the record
// behind a table value (table.h) and closes them again; the tables an
// instance opened stay the caller's to close.
#include <new>

#include "devkernel/misuse/misuse.h"
#include "devkernel/table_reader/table.h"

namespace zrdev {
namespace {

struct WylOwner {
    static constexpr const char* name = "zrwyl";
};

struct WylReaderOwner {
    static constexpr const char* name = "zrwyl reader";
};

void releaseReader(ZRWylReader** reader) {
    if (reader == nullptr) return;
    delete *reader;
    *reader = nullptr;
}

ZRWylTable* openTable(ZRWylReader*, const void* tableData) { return openWylTable(tableData); }

void closeTable(ZRWylReader*, int32_t, int32_t, ZRWylTable** table) {
    if (table == nullptr) return;
    if (*table != nullptr) closeWylTable(*table);
    *table = nullptr;
}

void* createReader(ZRExtension*, const void*, ZRJournal*) {
    auto* reader = new (std::nothrow) ZRWylReader;
    if (reader == nullptr) return nullptr;
    fillUnusedSlots<WylReaderOwner>(*reader);
    reader->release = releaseReader;
    reader->open = openTable;
    reader->close = closeTable;
    return reader;
}

void releaseWyl(ZRExtension* extension) { delete extension; }

}  // namespace

ZRExtension* makeWylExtension(ZRHndl*, ZRJournal*) {
    auto* extension = new (std::nothrow) ZRExtension;
    if (extension == nullptr) return nullptr;
    fillUnusedSlots<WylOwner>(*extension);
    extension->release = releaseWyl;
    extension->createInstance = createReader;
    return extension;
}

}  // namespace zrdev
