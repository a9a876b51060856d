/*
 * Encodes bytes as base64: each three input bytes become four characters, and a final one or two
 * bytes make a last group padded with "=".
 */
#include "devkernel/passwords/base64_text.h"

namespace zrdev {

void base64Encode(const uint8_t* data, size_t length, char* out) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        *out++ = alphabet[group >> 18];
        *out++ = alphabet[(group >> 12) & 63];
        *out++ = alphabet[(group >> 6) & 63];
        *out++ = alphabet[group & 63];
    }
    size_t rest = length - i;
    if (rest == 0) return;
    // The missing bytes count as zero. For example, a single byte 0x4D gives group 0x4D0000, whose
    // indices 19 and 16 produce "TQ==".
    uint32_t group = uint32_t{data[i]} << 16 | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
    *out++ = alphabet[group >> 18];
    *out++ = alphabet[(group >> 12) & 63];
    *out++ = rest == 2 ? alphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
}

}  // namespace zrdev
