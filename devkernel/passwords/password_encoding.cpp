/*
 * Hashes a fixed domain prefix and then the password through two SHA-256 updates, so the password
 * is never copied into a joined buffer, and writes the tag plus the digest's base64 text into the
 * caller's buffer before wiping the digest.
 */
#include "devkernel/passwords/password_encoding.h"

#include <cstring>

#include "devkernel/memory/secret_memory.h"
#include "devkernel/passwords/base64_text.h"
#include "devkernel/passwords/sha256.h"

namespace zrdev {

void encodePassword(const char* password, size_t length, char* out) {
    static constexpr char prefix[] = "{KIV002}";
    static constexpr char digestPrefix[] = "qor-kiv002:";
    static_assert(base64Length(Sha256::digestBytes) + sizeof prefix - 1 == encodedPasswordLength);
    uint8_t digest[Sha256::digestBytes];
    {
        Sha256 hash;
        hash.update(digestPrefix, sizeof digestPrefix - 1);
        hash.update(password, length);
        hash.finish(digest);
    }
    std::memcpy(out, prefix, sizeof prefix - 1);
    base64Encode(digest, sizeof digest, out + sizeof prefix - 1);
    out[encodedPasswordLength] = '\0';
    wipeMemory(digest, sizeof digest);
}

}  // namespace zrdev
