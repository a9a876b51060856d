#include "devkernel/pob_packed_message.h"

#include <cstring>
#include <new>

namespace zrdev {
namespace {

}  // namespace

// protobuf-c hands every piece to `append`, the contents of string and bytes
// fields with the pointer of the field itself.
struct PackedMessage::Gatherer : ProtobufCBuffer {
    PackedMessage* owner;

    static void appendPiece(ProtobufCBuffer* buffer, size_t length, const uint8_t* data) {
        PackedMessage& packed = *static_cast<Gatherer*>(buffer)->owner;
        if (packed.failed_ || length == 0) return;
        packed.size_ += length;
        if (length < longValueBytes) {
            packed.failed_ = !packed.copy(data, length);
            return;
        }
        try {
            packed.pieces_.push_back({const_cast<uint8_t*>(data), length});
        } catch (...) {
            packed.failed_ = true;   // no exception may cross protobuf-c
        }
    }
};

bool PackedMessage::copy(const uint8_t* data, size_t length) {
    if (copiesCapacity_ - copiesUsed_ < length) {
        size_t grown = copiesCapacity_ * 2 > copiesUsed_ + length ? copiesCapacity_ * 2 : copiesUsed_ + length + 4096;
        std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
        if (larger == nullptr) return false;
        if (copiesUsed_ > 0) std::memcpy(larger.get(), copies_.get(), copiesUsed_);
        copies_ = std::move(larger);
        copiesCapacity_ = grown;
    }
    std::memcpy(copies_.get() + copiesUsed_, data, length);
    // A copy that follows a copy extends its piece.
    try {
        if (!pieces_.empty() && pieces_.back().iov_base == nullptr) {
            pieces_.back().iov_len += length;
        } else {
            pieces_.push_back({nullptr, length});
        }
    } catch (...) {
        return false;
    }
    copiesUsed_ += length;
    return true;
}

bool PackedMessage::pack(const ProtobufCMessage* message) {
    // Only a message with a long text or byte string is worth the pieces;
    // it needs no size beforehand, which would be one more pass over them.
    if (!values_.holdLongData()) {
        size_t length = protobuf_c_message_get_packed_size(message);
        uint8_t* into = shortMessage_;
        if (length > sizeof shortMessage_) {
            copies_.reset(new (std::nothrow) uint8_t[length]);
            if (copies_ == nullptr) return false;
            copiesCapacity_ = length;
            into = copies_.get();
        }
        size_ = protobuf_c_message_pack(message, into);
        try {
            pieces_.assign({iovec{into, size_}});
        } catch (...) {
            return false;
        }
        return true;
    }
    Gatherer gatherer;
    gatherer.append = &Gatherer::appendPiece;
    gatherer.owner = this;
    protobuf_c_message_pack_to_buffer(message, &gatherer);
    if (failed_) return false;
    // The copies have their place now that they no longer grow.
    size_t offset = 0;
    for (iovec& piece : pieces_) {
        if (piece.iov_base != nullptr) continue;
        piece.iov_base = copies_.get() + offset;
        offset += piece.iov_len;
    }
    return true;
}

}  // namespace zrdev
