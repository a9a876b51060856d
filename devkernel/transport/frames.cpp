/*
 * Encodes the 20-byte frame header and keeps a growable buffer of received bytes from which whole
 * frames are checked and dropped in order. A caller asks reserve for room, writes into it, then
 * commits the count written. inspectHeader and inspect classify the first frame, and
 * dropFirstFrame moves start_ past it. The bytes held lie between start_ and end_, and both return
 * to zero whenever the buffer empties, so later writes reuse the front.
 */
#include "devkernel/transport/frames.h"

#include <cstring>
#include <new>

namespace zrdev {
namespace {

constexpr uint8_t magic[4] = {'Q', 'O', 'R', 'F'};

uint32_t readWord(const uint8_t* bytes) {
    // Little-endian: the bytes 01 00 00 00 give 1.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void writeWord(uint8_t* bytes, uint32_t value) {
    // Least significant byte first: 0x0102 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void writeFrameHeader(uint8_t out[frameHeaderBytes], const FrameHeader& header) {
    std::memcpy(out, magic, sizeof magic);
    writeWord(out + 4, header.type);
    writeWord(out + 8, header.tag);
    writeWord(out + 12, header.flags);
    writeWord(out + 16, header.length);
}

FrameBuffer::State FrameBuffer::inspectHeader(FrameHeader* header) const {
    size_t available = size();
    if (available == 0) return State::incomplete;
    const uint8_t* first = data_.get() + start_;
    // A wrong magic is known from its first byte that differs, so a peer
    // that sends garbage is found out without waiting for 20 bytes of it.
    size_t magicBytes = available < sizeof magic ? available : sizeof magic;
    for (size_t i = 0; i < magicBytes; ++i) {
        if (first[i] != magic[i]) return State::broken;
    }
    if (available < frameHeaderBytes) return State::incomplete;
    uint32_t length = readWord(first + 16);
    // An oversized length makes the frame broken even though its header is complete, and the
    // caller's header is left untouched.
    if (length > maxFramePayload) return State::broken;
    if (header != nullptr) *header = {readWord(first + 4), readWord(first + 8), readWord(first + 12), length};
    return State::complete;
}

FrameBuffer::State FrameBuffer::inspect(FrameHeader* header) const {
    FrameHeader first;
    State state = inspectHeader(&first);
    if (state != State::complete) return state;
    // This cannot underflow, because a complete header means at least 20 bytes are held. With 30
    // bytes held and a length of 16, 10 < 16 gives incomplete.
    if (size() - frameHeaderBytes < first.length) return State::incomplete;
    if (header != nullptr) *header = first;
    return State::complete;
}

void FrameBuffer::dropFirstFrame() {
    FrameHeader header;
    if (inspect(&header) != State::complete) return;
    // Only a frame that is there in full is dropped. From start 0, a payload of 8 moves start_ to
    // 28.
    start_ += frameHeaderBytes + header.length;
    if (start_ == end_) start_ = end_ = 0;
}

uint8_t* FrameBuffer::reserve(size_t count) {
    if (start_ == end_) start_ = end_ = 0;
    if (capacity_ - end_ < count) {
        // What is left moves to the front before the buffer grows, so that
        // a stream of frames does not make it grow without end.
        if (start_ > 0) {
            std::memmove(data_.get(), data_.get() + start_, size());
            end_ -= start_;
            start_ = 0;
        }
        if (capacity_ - end_ < count) {
            // The buffer grows to the larger of double the capacity and the exact need. At
            // capacity 64 with end 10, a count of 100 gives 128 and a count of 200 gives 210.
            size_t grown = capacity_ * 2 > end_ + count ? capacity_ * 2 : end_ + count;
            std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
            // On failure the old storage and its bytes stay as they were.
            if (larger == nullptr) return nullptr;
            if (end_ > 0) std::memcpy(larger.get(), data_.get(), end_);
            data_ = std::move(larger);
            capacity_ = grown;
        }
    }
    reserved_ = count;
    return data_.get() + end_;
}

void FrameBuffer::commit(size_t count) {
    // A commit is clamped to the last reservation, and a second commit without a new reserve adds
    // nothing.
    end_ += count < reserved_ ? count : reserved_;
    reserved_ = 0;
}

void FrameBuffer::clear() {
    data_.reset();
    capacity_ = start_ = end_ = reserved_ = 0;
}

}  // namespace zrdev
