// Tables the reader "zrwyl" opens from the record behind a table value
// (devkernel/transport/table_data.h).  An opened table owns copies of everything it hands
// out: texts, attributes, rows, and the text and bytes that varchar and
// varbinary cells point at, so it outlives nothing and needs nothing after
// open.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

// Null for data that is not a packed qor.Table or describes cells that do
// not fit its rows or varchar and varbinary cells of two columns that share
// bytes.
ZRWylTable* openWylTable(const void* tableData);

void closeWylTable(ZRWylTable* table);

}  // namespace zrdev
