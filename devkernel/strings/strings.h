// The string objects of the string service "zrpelvir".  A string shows its
// bytes at ZRString.text and their count at ZRString.length (never negative
// here).  Made with flag 0 it shows the caller's bytes, which must outlive
// it; with flag 1, and whenever it is made from UTF-16 or by transcoding, it
// holds a copy of its own, which release overwrites before giving it back.
// Object and copy come from the given pool, or are loose blocks without one.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRStatus createString(ZRPelvir* extension, ZRString** string, ZRPool* pool, const char* bytes,
                      int64_t length, int32_t flag);

// UTF-16 text (units -1: up to the NUL); the string keeps the UTF-16 bytes
// and gives them as UTF-8 through ZRString.transcode.
ZRString* createStringFromWide(ZRPelvir* extension, ZRPool* pool, const char16_t* text,
                               int64_t units, int32_t flag);

}  // namespace zrdev
