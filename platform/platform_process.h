// The host executable, in place of GetModuleFileNameW(NULL, ...).
#pragma once

#include <cstdint>

namespace platform {

// The full path of the running executable in UTF-16 and its length in
// units; 0 (and an empty text when capacity allows) when it cannot be read
// or does not fit with its NUL.
uint64_t hostExecutablePath(char16_t* buffer, uint64_t capacity);

}  // namespace platform
