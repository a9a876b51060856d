// Conversions between UTF-16 and the process's narrow encoding.  On Linux
// the narrow encoding (what Windows calls the ANSI code page) is UTF-8, and
// paths, environment values and loader messages are bytes in that encoding.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// UTF-16 to UTF-8.  A lone surrogate becomes U+FFFD, as the system
// conversion does it.
std::string wideToNarrow(const char16_t* text, uint64_t units);
std::string wideToNarrow(const char16_t* text);

// UTF-8 to UTF-16.  Bytes that do not form a character become U+FFFD.
std::u16string narrowToWide(const char* text, uint64_t length);
std::u16string narrowToWide(const char* text);

}  // namespace platform
