/*
 * Maps a column's type code and item count to a name, using a scalar and an array name table
 * indexed by the same code.
 */
#include <iterator>

#include "qor/table.h"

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
    // Codes outside 0..13 give "unknown". For example, code 1 with length 3 gives "int64-array",
    // and with length 1 or 0 it gives "int64".
    return vectorLength >= 2 ? kArrayNames[code] : kScalarNames[code];
}
