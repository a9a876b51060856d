// Reading one cell of a fetched row: the bytes at the column's offset in the
// row, typed by the column record.  The cell getters and the binding's row
// conversion both read cells through these, so that a cell means the same
// to either; they are inline because the row conversion runs them for every
// cell of a table.  They check nothing: the caller has the row, a column
// record of the type it reads and, for a number, an item the column has.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/zr_abi.h"

namespace qorcell {

// The bytes of a text or binary cell.  `data` may be null only when
// `length` is 0.
struct Bytes {
    const char* data;
    uint64_t length;
};

// Item `item` of a number, date, time or datetime cell: T is int32_t for
// int32 and date cells, int64_t for int64, time and datetime cells, double
// for double cells.  Rows need not be aligned for T.
template <class T>
inline T numberItem(const uint8_t* cell, int64_t item) {
    T value;
    std::memcpy(&value, cell + item * static_cast<int64_t>(sizeof(T)), sizeof value);
    return value;
}

// What a fixed-width cell (char, decsext, binary) holds: the column's width;
// a record without a positive width holds nothing.
inline uint64_t fixedWidth(const ZRWylColumn& column) {
    return column.width > 0 ? static_cast<uint64_t>(column.width) : 0;
}

// A char or decsext cell holds its text in the row and is followed by the
// next cell, not by a NUL: its text is the bytes up to the first NUL within
// the column's width, or the whole width, trailing blanks included.
inline Bytes fixedText(const uint8_t* cell, const ZRWylColumn& column) {
    const char* text = reinterpret_cast<const char*>(cell);
    const uint64_t width = fixedWidth(column);
    const void* end = std::memchr(text, '\0', width);
    return Bytes{text, end != nullptr ? static_cast<uint64_t>(static_cast<const char*>(end) - text) : width};
}

// A binary cell: the whole width of the column.
inline Bytes fixedBinary(const uint8_t* cell, const ZRWylColumn& column) {
    return Bytes{reinterpret_cast<const char*>(cell), fixedWidth(column)};
}

// A varchar or varbinary cell's slot as the row stores it: the address of
// its data (bytes 0 to 7) and its length (bytes 8 to 15).
struct VaryingSlot {
    const char* data;
    uint64_t length;
};

inline VaryingSlot varyingSlot(const uint8_t* cell) {
    return VaryingSlot{numberItem<const char*>(cell, 0), numberItem<uint64_t>(cell + 8, 0)};
}

// The data of a varchar or varbinary cell: a cell without data, or of
// length 0, is empty.  The slot's length counts only when there is data.
inline Bytes varyingData(const uint8_t* cell) {
    const VaryingSlot slot = varyingSlot(cell);
    return Bytes{slot.data, slot.data != nullptr ? slot.length : 0};
}

}  // namespace qorcell
