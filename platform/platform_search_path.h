// Finding a file along the standard search path, in place of SearchPathW
// with no path of its own: the directories of LD_LIBRARY_PATH, then those
// of PATH, each a ':'-separated list, in order.
#pragma once

#include <cstdint>

namespace platform {

// Looks for `fileName` (with `extension` appended when the name has none)
// and writes the first match's full path in UTF-16.  Gives its length in
// units, or 0 (and an empty text when capacity allows) when no directory
// holds a readable file of that name or the path does not fit with its NUL.
uint64_t searchPath(const char16_t* fileName, const char16_t* extension, char16_t* buffer,
                    uint64_t capacity);

}  // namespace platform
