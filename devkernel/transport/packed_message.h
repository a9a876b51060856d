// A packed qor message as the pieces one send gathers.  A message of some
// size is packed piece by piece: its long texts and byte strings stay where
// the records (or the messages of `values`) hold them, and only the rest is
// copied, so that a 10 MiB text goes from the caller's record to the socket
// with no copy in between.  A short message is one piece, packed in one go.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devkernel/transport/value_messages.h"
#include "qor.pb-c.h"

namespace zrdev {

class PackedMessage {
public:
    PackedMessage() = default;
    PackedMessage(const PackedMessage&) = delete;
    PackedMessage& operator=(const PackedMessage&) = delete;

    // Owns the value messages the packed pieces may point into.
    ValueMessages& values() { return values_; }

    // Packs `message`, whose fields point at the records and at values();
    // false when there is no memory for the copies.
    bool pack(const ProtobufCMessage* message);

    // A packing that knows its bytes beforehand writes them itself, in
    // order: `copied` bytes in all through put, and long values through
    // putInPlace, which leaves them where they are.  False from start or
    // finish when there is no memory for it.
    bool start(size_t copied);
    void put(const void* data, size_t length);
    void putInPlace(const void* data, size_t length);
    bool finish() { return !failed_; }
    // Where the next copied bytes go, for a packing that writes them itself
    // and then says how many it wrote.
    uint8_t* copyArea() { return writing_; }
    void wrote(size_t length);

    size_t size() const { return size_; }
    // The pieces in order; valid as long as this object and the records.
    const iovec* pieces() const { return manyPieces_.empty() ? fewPieces_ : manyPieces_.data(); }
    size_t pieceCount() const { return pieceCount_; }

private:
    struct Gatherer;
    bool copy(const uint8_t* data, size_t length);
    void addPiece(const void* data, size_t length);

    ValueMessages values_;
    alignas(16) uint8_t shortMessage_[1024];   // a short message needs no block of its own
    std::unique_ptr<uint8_t[]> copies_;
    size_t copiesCapacity_ = 0;
    size_t copiesUsed_ = 0;
    uint8_t* writing_ = nullptr;               // where put goes on
    bool lastCopied_ = false;                  // put extends the last piece
    // The pieces: pointers, or while gathering null for one of the copies,
    // whose place is only known once they no longer grow.
    iovec fewPieces_[4];
    std::vector<iovec> manyPieces_;
    size_t pieceCount_ = 0;
    size_t size_ = 0;
    bool failed_ = false;
};

}  // namespace zrdev
