// The development kernel's character data: class bits and simple case forms
// of every Unicode code point, in a two-stage table that
// tools/gen_unicode_data.py generates into unicode_data.cpp.
#pragma once

#include <cstdint>

namespace zrdev::unicode {

struct CharRecord {
    uint32_t classes;     // the class bits of zr_abi.h
    int32_t upperDelta;   // simple upper-case form minus the code point
    int32_t lowerDelta;   // simple lower-case form minus the code point
};

constexpr uint32_t blockUnits = 128;
constexpr uint32_t codePointLimit = 0x110000;

extern const CharRecord records[];
extern const uint16_t blockOf[];    // per block of 128 code points: its row in recordOf
extern const uint8_t recordOf[];    // per code point of a row: its record in records

// The record of a code point; code points beyond Unicode get the empty one.
inline const CharRecord& lookup(uint32_t codePoint) {
    static constexpr CharRecord none{0, 0, 0};
    if (codePoint >= codePointLimit) return none;
    uint32_t row = blockOf[codePoint / blockUnits];
    return records[recordOf[row * blockUnits + codePoint % blockUnits]];
}

}  // namespace zrdev::unicode
