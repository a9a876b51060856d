// Overwriting memory that held a secret (a password, an authinfo entry, a
// login frame, an encoded password) before it is given back, in a way the
// compiler may not drop as a dead store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrdev {

void wipeMemory(void* memory, size_t bytes);

// A byte buffer for secret material: wiped when it goes.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t size) : bytes_(size) {}
    ~SecretBytes() { wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    // Wipes what was held and gives `size` zero bytes.
    void resize(size_t size);
    // Appends; a growth that moves the bytes wipes the old place first.
    void append(const void* data, size_t length);
    void wipe() { wipeMemory(bytes_.data(), bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace zrdev
