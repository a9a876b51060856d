/*
 * Converts bytes to standard Base64 text with '=' padding, and converts such text back to bytes.
 * Both directions first work out the largest output they can produce. They then get the output
 * from prepareOutput, which either takes a block from the pool or checks the caller's buffer
 * against that size. Only the decoder can fail after that, and it gives a pool block back when it
 * does. Decoding maps each character to its 6-bit value through a 256-entry table built at compile
 * time from the alphabet the encoder indexes.
 */
#include "base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks the bytes outside the alphabet in the decode table. No 6-bit value is this large, so it
// cannot pass for a digit; '=' maps to it as well.
constexpr uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> makeDecodeTable() {
    std::array<uint8_t, 256> table{};
    table.fill(kNotInAlphabet);
    for (uint8_t value = 0; value < 64; ++value) {
        table[static_cast<uint8_t>(kAlphabet[value])] = value;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = makeDecodeTable();

uint8_t sextet(char character) {
    return kDecodeTable[static_cast<uint8_t>(character)];
}

// Takes the output block from the pool when the caller gave none, else
// checks the caller's capacity.  *allocated tells whether the block must go
// back to the pool on failure.
ZRStatus prepareOutput(ZRPool* pool, void** block, uint64_t capacity, uint64_t needed,
                       bool* allocated) {
    *allocated = false;
    if (*block == nullptr) {
        *block = pool->alloc(pool, needed, 0);
        if (*block == nullptr) {
            return ZR_NO_MEMORY;
        }
        *allocated = true;
    } else if (capacity < needed) {
        return ZR_BAD_INPUT;
    }
    return ZR_OK;
}

}  // namespace

ZRStatus base64Encode(ZRPool* pool, const uint8_t* data, uint64_t length, char** output,
                      uint64_t* outputLength) {
    // Four characters for every started group of three bytes, plus one for the terminating NUL.
    // For example, 4 bytes need (4 + 2) / 3 * 4 + 1 = 9: eight characters and the NUL.
    const uint64_t needed = (length + 2) / 3 * 4 + 1;
    void* block = *output;
    bool allocated = false;
    const ZRStatus status = prepareOutput(pool, &block, *outputLength, needed, &allocated);
    if (status != ZR_OK) {
        return status;
    }
    *output = static_cast<char*>(block);

    char* out = static_cast<char*>(block);
    uint64_t at = 0;
    uint64_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Packs three bytes into 24 bits and emits four 6-bit indexes from the top down: 'M', 'a',
        // 'n' give 0x4D616E, whose sextets 19, 22, 5, 46 become "TWFu".
        const uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out[at++] = kAlphabet[(group >> 18) & 0x3F];
        out[at++] = kAlphabet[(group >> 12) & 0x3F];
        out[at++] = kAlphabet[(group >> 6) & 0x3F];
        out[at++] = kAlphabet[group & 0x3F];
    }
    // One or two bytes may remain. The missing low bytes count as zero, and each character they
    // alone would have produced becomes '='.
    const uint64_t left = length - i;
    if (left == 2) {
        const uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out[at++] = kAlphabet[(group >> 18) & 0x3F];
        out[at++] = kAlphabet[(group >> 12) & 0x3F];
        out[at++] = kAlphabet[(group >> 6) & 0x3F];
        out[at++] = '=';
    } else if (left == 1) {
        const uint32_t group = uint32_t{data[i]} << 16;
        out[at++] = kAlphabet[(group >> 18) & 0x3F];
        out[at++] = kAlphabet[(group >> 12) & 0x3F];
        out[at++] = '=';
        out[at++] = '=';
    }
    // The NUL is written but not counted in *outputLength.
    out[at] = '\0';
    *outputLength = at;
    return ZR_OK;
}

ZRStatus base64Decode(ZRPool* pool, const char* text, uint64_t length, uint8_t** output,
                      uint64_t* outputLength) {
    // Three bytes per four characters is an upper bound; padding makes the real count smaller, and
    // *outputLength ends at the bytes actually written.
    const uint64_t needed = (length + 3) / 4 * 3;
    void* block = *output;
    bool allocated = false;
    const ZRStatus status = prepareOutput(pool, &block, *outputLength, needed, &allocated);
    if (status != ZR_OK) {
        return status;
    }
    *output = static_cast<uint8_t*>(block);

    uint8_t* out = static_cast<uint8_t*>(block);
    uint64_t written = 0;
    // Only whole groups of four are accepted; any other length skips the loop and fails.
    bool valid = length % 4 == 0;
    bool padded = false;
    for (uint64_t i = 0; valid && i < length; i += 4) {
        if (padded) {
            // A padded group ends the text.
            valid = false;
            break;
        }
        const uint8_t a = sextet(text[i]);
        const uint8_t b = sextet(text[i + 1]);
        if (a == kNotInAlphabet || b == kNotInAlphabet) {
            valid = false;
            break;
        }
        // The shifts work on int, and the casts drop the bits of the neighbouring byte. For
        // "TWFu": (19 << 2) | (22 >> 4) is 77 ('M'); (22 << 4) | (5 >> 2) is 353, cut to 97 ('a');
        // (5 << 6) | 46 is 366, cut to 110 ('n').
        out[written++] = static_cast<uint8_t>((a << 2) | (b >> 4));
        if (text[i + 2] == '=') {
            // One byte; the fourth character is not looked at.
            padded = true;
            continue;
        }
        const uint8_t c = sextet(text[i + 2]);
        if (c == kNotInAlphabet) {
            valid = false;
            break;
        }
        out[written++] = static_cast<uint8_t>((b << 4) | (c >> 2));
        if (text[i + 3] == '=') {
            padded = true;
            continue;
        }
        const uint8_t d = sextet(text[i + 3]);
        if (d == kNotInAlphabet) {
            valid = false;
            break;
        }
        out[written++] = static_cast<uint8_t>((c << 6) | d);
    }

    // Only a block taken from the pool goes back there. A caller's buffer keeps any bytes written
    // before the failure.
    if (!valid) {
        if (allocated) {
            pool->free(pool, block);
            *output = nullptr;
            *outputLength = 0;
        }
        return ZR_BAD_INPUT;
    }
    *outputLength = written;
    return ZR_OK;
}
