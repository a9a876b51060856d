// The common responses and requests read straight from the wire into the
// client's records, without protobuf-c's messages in between: a response
// or request whose every field is one the records are made of (or a plain
// scalar or text they leave out), with values of the scalar, text, blob and
// list kinds.  Anything else (a table or item store, a field the schema
// does not name, a field of the wrong wire type, a message field given
// twice, which protobuf-c merges, nesting past the limit, bytes that do not
// parse) is left to the general path, which decides on it as before; so
// the records made here are the ones the general path would make.
//
// The whole message is checked before anything is taken from the pool, so
// a message left to the general path costs the pool nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/zr_abi.h"

namespace zrdev {

enum class WireRead {
    done,          // the records are made
    general,       // for the general path
    noMemory,      // the pool ran out; what was taken stays in it
};

WireRead readResponseRecords(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedResponse** response);
WireRead readRequestRecords(ZRPool* pool, const uint8_t* data, size_t length, QORDecodedRequest** request);

// Whether the bytes are a response with a disposition: done with the
// answer, or general.
WireRead responseHasDisposition(const uint8_t* data, size_t length, bool* hasDisposition);

}  // namespace zrdev
