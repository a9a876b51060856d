// A record the Python side makes without any client function: zero-filled,
// with no pool, journal or kernel, possibly before the kernel was booted.
// Its getters give their defaults and its destroy only wipes it, without
// touching the kernel it may not have.
#pragma once

#include <cstring>

#include "qor/object.h"

inline bool isPlainRecord(const QORObjectHeader* object) {
    return object->pool == nullptr && object->journal == nullptr;
}

// Wipes a plain record and marks it destroyed; its memory is its maker's.
inline void wipePlainRecord(QORObjectHeader* object, uint64_t objectSize) {
    std::memset(static_cast<void*>(object), 0, objectSize);
    object->destroyed = 1;
}
