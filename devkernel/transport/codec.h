// The transport's codec between the client's records and the qor schema:
// requests (qor.Request) and responses (qor.Response) in both directions.
// Decoded records live wholly in the caller's pool; packed messages come
// back as the pieces of a PackedMessage, which may point into the records,
// for the caller to send or copy while the records live.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devkernel/transport/packed_message.h"
#include "kernel/zr_abi.h"

namespace zrdev {

ZRStatus packRequest(const QORRequestBlock& request, PackedMessage* packed);
ZRStatus packResponse(const QORDecodedResponse& response, PackedMessage* packed);

// ZRPOB_UNDECODABLE for bytes that are no such message (or nest too deep),
// ZR_NO_MEMORY when the pool runs out; what was taken stays in the pool.
ZRStatus unpackResponse(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedResponse** response);
ZRStatus unpackRequest(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedRequest** request);

// The general path alone: protobuf-c's messages first, then the records made
// of them.  The two above take it for whatever the direct read
// (wire_records.h) leaves to it; the tests of the direct read hold the
// two against each other.
ZRStatus unpackResponseThroughMessages(ZRPool* pool, const uint8_t* data, size_t length,
                                       QORDecodedResponse** response);
ZRStatus unpackRequestThroughMessages(ZRPool* pool, const uint8_t* data, size_t length,
                                      QORDecodedRequest** request);

// Whether the bytes are a qor.Response that carries a disposition, the mark
// of the last response of an action.
bool isFinalResponse(const uint8_t* data, size_t length);

}  // namespace zrdev
