// Base64 with the standard alphabet and "=" padding, without line breaks.
// With *output null the result is allocated from `pool`; otherwise *output is
// the caller's buffer and *outputLength on entry is its capacity in bytes.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

ZRStatus base64Encode(ZRPool* pool, const uint8_t* data, uint64_t length, char** output,
                      uint64_t* outputLength);
ZRStatus base64Decode(ZRPool* pool, const char* text, uint64_t length, uint8_t** output,
                      uint64_t* outputLength);
