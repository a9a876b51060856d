// What the fuzz targets do with what a decoder gave them: read every byte
// its records promise, the way the client reads them, so that the sanitizers
// see any record that points past its memory or at memory already freed.
// A broken promise that is no memory error (a row the reader says it has but
// does not give) stops the run through `require`, which libFuzzer counts as
// a crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/zr_abi.h"

namespace fuzz {

// Aborts with `what` on stderr unless `condition` holds.
void require(bool condition, const char* what);

// Reads `length` bytes; the compiler cannot drop the reads.
void touch(const void* bytes, size_t length);
// Reads a NUL-terminated text; null is allowed.
void touchText(const char* text);

// The kernel's objects the targets drive, made once per process through the
// kernel's extensions, as the client gets them, and kept for its lifetime.
ZRWylReader* tableReader();
ZRPobConnection* transport();
ZRPool* pool();

// Reads `count` value records of a decoded response or request, nested
// lists to whatever depth they come; tables are opened and read through the
// table reader as in readTable.
void readValues(QORValueRecord* const* values, int64_t count);

// Opens table data (what a table value points at) with the reader and reads
// it as the client does: the description, every attribute of the table and
// of its columns, and every item of every cell, row after row as toTuples
// fetches them and once more by row number as the cell getters do; then
// closes it.  False when the reader refused the data.
bool readTable(const void* tableData);

}  // namespace fuzz
