// The encoded form of a password: "{KIV002}" and the base64 text of SHA-256
// over "qor-kiv002:" followed by the password's bytes.  The server accepts
// it in place of the password, so it is as secret as the password itself.
#pragma once

#include <cstddef>

namespace zrdev {

constexpr size_t encodedPasswordLength = 8 + 44;   // the prefix and 32 bytes in base64

// Writes encodedPasswordLength characters and a NUL into `out`
// (encodedPasswordLength + 1 bytes).
void encodePassword(const char* password, size_t length, char* out);

}  // namespace zrdev
