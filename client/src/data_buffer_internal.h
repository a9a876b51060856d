// The data buffer's private parts: what its setters and its send share, the
// varying data, and the body of a send, which a connection's receive also
// runs for the answer it gives itself.
#pragma once

#include <cstdint>

#include "qor/data_buffer.h"

namespace qorclient {

// Appends `length` bytes to the varying data, starting a chunk when the
// last one has no room for them; *position is where they begin in it.
ZRStatus appendVaryingValue(QORDataBuffer* buffer, const void* bytes, uint64_t length, uint64_t* position);

// The data bytes of a chunk.
inline uint8_t* chunkData(QORVaryingChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk + 1); }

// Releases the chunks and their pool: the next varying value starts a new
// pool and a new first chunk at position 0.
void dropVaryingData(QORDataBuffer* buffer);

}  // namespace qorclient

// The body of a send, run only inside the kernel's protected call, on an
// attached thread and a connection known to be connected.
struct QORDataBufferSendBlock {
    QORDataBuffer* buffer;
    QORConnection* connection;
    int64_t count;
};
ZRStatus QORDataBuffer_sendWorker(void* argumentBlock);
