// The transport's codec between the client's records and the qor schema:
// requests (qor.Request) and responses (qor.Response) in both directions.
// Decoded records live wholly in the caller's pool; packed messages come
// back in a vector for the caller to send or copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/zr_abi.h"

namespace zrdev {

ZRStatus packRequest(const QORRequestBlock& request, std::vector<uint8_t>* packed);
ZRStatus packResponse(const QORDecodedResponse& response, std::vector<uint8_t>* packed);

// ZRPOB_UNDECODABLE for bytes that are no such message (or nest too deep),
// ZR_NO_MEMORY when the pool runs out; what was taken stays in the pool.
ZRStatus unpackResponse(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedResponse** response);
ZRStatus unpackRequest(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedRequest** request);

// Whether the bytes are a qor.Response that carries a disposition, the mark
// of the last response of an action.
bool isFinalResponse(const uint8_t* data, size_t length);

}  // namespace zrdev
