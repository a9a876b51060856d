// The names of the value type codes, as getType gives them.  The gaps are
// codes the wire schema has retired.
#include <iterator>

#include "qor/value.h"

namespace {

constexpr const char* kTypeNames[] = {
    "nil",      // 0
    "int32",    // 1
    "int64",    // 2
    "double",   // 3
    "string",   // 4
    "boolean",  // 5
    "unknown",  // 6
    "table",    // 7
    "unknown",  // 8
    "items",    // 9
    "unknown",  // 10
    "list",     // 11
    "unknown",  // 12
    "blob",     // 13
    "date",     // 14
    "time",     // 15
    "datetime", // 16
};

}  // namespace

const char* QORValueType_name(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(std::size(kTypeNames))) return "unknown";
    return kTypeNames[code];
}
