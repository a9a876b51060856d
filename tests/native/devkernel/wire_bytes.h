// Protobuf fields written by hand, for what no generated packer writes: an
// enumeration field holding a number the enumeration does not name, in the
// form a peer may send it (2^31 as five bytes, -1 as ten).
#pragma once

#include <cstdint>
#include <string>

namespace devkernel_test {

inline std::string varint(uint64_t number) {
    std::string out;
    do {
        uint8_t byte = number & 0x7f;
        number >>= 7;
        out += static_cast<char>(number != 0 ? byte | 0x80 : byte);
    } while (number != 0);
    return out;
}

inline std::string numberField(uint32_t field, uint64_t number) {
    return varint(uint64_t{field} << 3) + varint(number);
}

inline std::string bytesField(uint32_t field, const std::string& bytes) {
    return varint(uint64_t{field} << 3 | 2) + varint(bytes.size()) + bytes;
}

}  // namespace devkernel_test
