// The table reader's own part of a qor.Table: the bytes of its `zrwyl_blob`
// field, which carry what the schema's fields cannot: table and column
// attributes, column type codes beyond the schema's enumeration, and the
// bytes of varbinary cells.  Layout (little-endian), after the 4 bytes
// "ZWYL", entries until the end:
//   1 attribute:   i32 column (-1: the table), i32 type, u32 key length, key,
//                  u64 data length, data
//   2 column type: i32 column, i32 type code
//   3 heap:        u64 length, bytes (at most one heap per table)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrdev {

struct WylBlobAttribute {
    int32_t column;          // -1 for a table attribute
    int32_t type;
    std::string key;
    std::vector<uint8_t> data;
};

struct WylBlobColumnType {
    int32_t column;
    int32_t code;
};

struct WylBlob {
    std::vector<WylBlobAttribute> attributes;   // in the order they came
    std::vector<WylBlobColumnType> columnTypes;
    std::vector<uint8_t> heap;
};

// False for a blob that is cut short, has an unknown entry or a second heap.
// An empty blob is a valid one with nothing in it.
bool parseWylBlob(const uint8_t* bytes, uint64_t length, WylBlob* blob);

}  // namespace zrdev
