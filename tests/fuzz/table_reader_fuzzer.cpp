// Fuzz target "table_reader": table data as the reader "zrwyl" opens it and
// the client reads it: open, the description and attributes, every item of
// every cell of every row through the reader's row fetch, close (readTable
// in record_walk.h).
//
// Input: a packed qor.Table, the bytes that the record behind a table value
// (devkernel/transport/table_data.h) holds; the table reader's own entries travel in its
// zrwyl_blob field (devkernel/table_reader/blob.h).
#include "devkernel/transport/table_data.h"
#include "record_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zrdev::PobEmbeddedMessage record{zrdev::pobTableMagic, data, size, 0};
    fuzz::readTable(&record);
    return 0;
}
