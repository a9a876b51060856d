// SHA-256 (FIPS 180-4), fed in pieces so that a caller can hash a prefix and
// a secret without joining them into one more copy of the secret.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrdev {

class Sha256 {
public:
    static constexpr size_t digestBytes = 32;

    Sha256();
    // The state and the buffered input still hold what was hashed.
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, size_t length);
    // Writes the digest; the object is wiped and must not be fed again.
    void finish(uint8_t digest[digestBytes]);

private:
    void compress(const uint8_t block[64]);

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace zrdev
