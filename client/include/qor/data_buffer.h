// QORDataBuffer: fixed-length records that a program fills field by field
// and sends to the server as the answer to a data request.  Varying texts
// and bytes live apart from the records, in chunks that go out with the
// next send; the records only hold a 16-byte reference to them.
#pragma once

#include <cstdint>

#include "qor/object.h"

struct QORConnection;
struct QORValueList;

// One block of the varying pool: its header, then the data bytes.
struct QORVaryingChunk {
    QORVaryingChunk* next;
    uint64_t size;  // of the whole block
    uint64_t used;  // data bytes filled
};

struct QORDataBuffer : QORObjectHeader {
    QORError* ownError;         // made because the caller gave none; ends with the buffer
    int64_t recordLength;
    int64_t recordCount;
    uint8_t* records;           // recordLength x recordCount bytes, in the buffer's pool
    ZRPool* varyingPool;        // null until the first varying value after a send
    uint64_t chunkRoom;         // bytes still free in the last chunk
    int64_t chunkCount;
    QORVaryingChunk* firstChunk;
    QORVaryingChunk* lastChunk;
    uint64_t chunkOffset;       // where the next value begins in the last chunk
    ZRPobMessage message;
    QORDecodedResponse responseRecord;
    QORDispositionRecord endOfData;
    QORValueList* sendList;
};

QORDataBuffer* QORDataBuffer_new(int64_t recordLength, int64_t recordCount, const char* soptions, QORError* error);
QORDataBuffer* QORDataBuffer_newNoError(int64_t recordLength, int64_t recordCount, const char* soptions);
void QORDataBuffer_destroy(QORDataBuffer* buffer);
const char* QORDataBuffer_getLastErrorMessage(QORDataBuffer* buffer);

ZRStatus QORDataBuffer_setInt32(QORDataBuffer* buffer, int64_t row, int64_t offset, int32_t value);
ZRStatus QORDataBuffer_setInt64(QORDataBuffer* buffer, int64_t row, int64_t offset, int64_t value);
ZRStatus QORDataBuffer_setInt64FromString(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text);
ZRStatus QORDataBuffer_setDouble(QORDataBuffer* buffer, int64_t row, int64_t offset, double value);
ZRStatus QORDataBuffer_setFixedString(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text,
                                      int64_t width);
ZRStatus QORDataBuffer_setFixedBinary(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* data,
                                      int64_t length, int64_t width);
ZRStatus QORDataBuffer_setFixedBinaryFromBase64(QORDataBuffer* buffer, int64_t row, int64_t offset,
                                                const char* text, int64_t width);
ZRStatus QORDataBuffer_setString(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text);
ZRStatus QORDataBuffer_setBinary(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* data,
                                 int64_t length);
ZRStatus QORDataBuffer_setBinaryFromBase64(QORDataBuffer* buffer, int64_t row, int64_t offset, const char* text);

// Sends the first min(count, recordCount) records and the varying data as
// a response message with the "data" tag; a count of 0 ends the data.
ZRStatus QORDataBuffer_send(QORDataBuffer* buffer, QORConnection* connection, int64_t count);
