#include "devkernel/transport/packed_message.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zrdev {

void PackedMessage::addPiece(const void* data, size_t length) {
    iovec piece{const_cast<void*>(data), length};
    if (pieceCount_ < std::size(fewPieces_) && manyPieces_.empty()) {
        fewPieces_[pieceCount_++] = piece;
        return;
    }
    try {
        if (manyPieces_.empty()) manyPieces_.assign(fewPieces_, fewPieces_ + pieceCount_);
        manyPieces_.push_back(piece);
        ++pieceCount_;
    } catch (...) {
        failed_ = true;   // no exception may cross protobuf-c, nor the kernel's entries
    }
}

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
        } else {
            packed.addPiece(data, length);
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
    copiesUsed_ += length;
    // A copy that follows a copy extends its piece.
    iovec* last = pieceCount_ > 0 ? const_cast<iovec*>(pieces()) + pieceCount_ - 1 : nullptr;
    if (last != nullptr && last->iov_base == nullptr) {
        last->iov_len += length;
    } else {
        addPiece(nullptr, length);
    }
    return !failed_;
}

bool PackedMessage::pack(const ProtobufCMessage* message) {
    // Only a message with a long text or byte string is worth the pieces;
    // it needs no size beforehand, which would be one more pass over them.
    if (!values_.holdLongData()) {
        size_t length = protobuf_c_message_get_packed_size(message);
        if (!start(length)) return false;
        size_ = protobuf_c_message_pack(message, writing_);
        addPiece(writing_, size_);
        return !failed_;
    }
    Gatherer gatherer;
    gatherer.append = &Gatherer::appendPiece;
    gatherer.owner = this;
    protobuf_c_message_pack_to_buffer(message, &gatherer);
    if (failed_) return false;
    // The copies have their place now that they no longer grow.
    size_t offset = 0;
    auto* piece = const_cast<iovec*>(pieces());
    for (size_t i = 0; i < pieceCount_; ++i, ++piece) {
        if (piece->iov_base != nullptr) continue;
        piece->iov_base = copies_.get() + offset;
        offset += piece->iov_len;
    }
    return true;
}

bool PackedMessage::start(size_t copied) {
    writing_ = shortMessage_;
    if (copied > sizeof shortMessage_) {
        copies_.reset(new (std::nothrow) uint8_t[copied]);
        if (copies_ == nullptr) return false;
        copiesCapacity_ = copied;
        writing_ = copies_.get();
    }
    return true;
}

void PackedMessage::put(const void* data, size_t length) {
    if (length == 0 || failed_) return;
    std::memcpy(writing_, data, length);
    wrote(length);
}

void PackedMessage::wrote(size_t length) {
    if (length == 0 || failed_) return;
    if (lastCopied_) {
        const_cast<iovec*>(pieces())[pieceCount_ - 1].iov_len += length;
    } else {
        addPiece(writing_, length);
        lastCopied_ = true;
    }
    writing_ += length;
    size_ += length;
}

void PackedMessage::putInPlace(const void* data, size_t length) {
    if (length == 0 || failed_) return;
    addPiece(data, length);
    lastCopied_ = false;
    size_ += length;
}

}  // namespace zrdev
