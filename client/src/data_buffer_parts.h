// What the setters and the send of a data buffer share: the varying data.
#pragma once

#include <cstdint>

#include "qor/data_buffer.h"

// Appends `length` bytes to the varying data, starting a chunk when the
// last one has no room for them; *position is where they begin in it.
ZRStatus appendVaryingValue(QORDataBuffer* buffer, const void* bytes, uint64_t length, uint64_t* position);

// The data bytes of a chunk.
inline uint8_t* chunkData(QORVaryingChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk + 1); }

// Releases the chunks and their pool: the next varying value starts a new
// pool and a new first chunk at position 0.
void dropVaryingData(QORDataBuffer* buffer);
