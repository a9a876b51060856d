// Base64 with the standard alphabet and "=" padding, the form of the text
// after "{KIV002}" in an encoded password.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrdev {

constexpr size_t base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes base64Length(length) characters (no NUL) to `out`.
void base64Encode(const uint8_t* data, size_t length, char* out);

}  // namespace zrdev
