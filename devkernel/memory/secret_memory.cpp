/*
 * Overwrites memory that held secrets before it is given back: resize wipes the old bytes before
 * swapping in a fresh zeroed buffer, and an append that must grow copies into a new buffer and
 * wipes the old one first.
 */
#include "devkernel/memory/secret_memory.h"

#include <cstring>

namespace zrdev {

void wipeMemory(void* memory, size_t bytes) {
    if (memory == nullptr || bytes == 0) return;
    // explicit_bzero is not optimised away, unlike a memset before free.
    explicit_bzero(memory, bytes);
}

void SecretBytes::resize(size_t size) {
    wipe();
    std::vector<uint8_t>(size).swap(bytes_);
}

void SecretBytes::append(const void* data, size_t length) {
    if (length == 0) return;
    size_t old = bytes_.size();
    if (old + length > bytes_.capacity()) {
        std::vector<uint8_t> grown;
        // Reserving double the needed size (10 held plus 6 appended reserves 32) means later
        // appends seldom move the bytes again.
        grown.reserve((old + length) * 2);
        grown.assign(bytes_.begin(), bytes_.end());
        wipe();
        bytes_.swap(grown);
    }
    bytes_.resize(old + length);
    std::memcpy(bytes_.data() + old, data, length);
}

}  // namespace zrdev
