#include "devkernel/pob_frames.h"

#include <cstring>

namespace zrdev {
namespace {

constexpr uint8_t magic[4] = {'Q', 'O', 'R', 'F'};

uint32_t readWord(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void writeWord(uint8_t* bytes, uint32_t value) {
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

FrameBuffer::State FrameBuffer::inspect(FrameHeader* header) const {
    size_t available = size();
    if (available == 0) return State::incomplete;
    const uint8_t* first = bytes_.data() + start_;
    // A wrong magic is known from its first byte that differs, so a peer
    // that sends garbage is found out without waiting for 20 bytes of it.
    size_t magicBytes = available < sizeof magic ? available : sizeof magic;
    if (std::memcmp(first, magic, magicBytes) != 0) return State::broken;
    if (available < frameHeaderBytes) return State::incomplete;
    uint32_t length = readWord(first + 16);
    if (length > maxFramePayload) return State::broken;
    if (available - frameHeaderBytes < length) return State::incomplete;
    if (header != nullptr) *header = {readWord(first + 4), readWord(first + 8), readWord(first + 12), length};
    return State::complete;
}

void FrameBuffer::dropFirstFrame() {
    FrameHeader header;
    if (inspect(&header) != State::complete) return;
    start_ += frameHeaderBytes + header.length;
    if (start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    }
}

uint8_t* FrameBuffer::reserve(size_t count) {
    // Move what is left to the front before the buffer grows, so that a
    // stream of frames does not make it grow without end.
    if (start_ > 0 && start_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    size_t used = bytes_.size();
    bytes_.resize(used + count);
    reserved_ = count;
    return bytes_.data() + used;
}

void FrameBuffer::commit(size_t count) {
    if (count > reserved_) count = reserved_;
    bytes_.resize(bytes_.size() - reserved_ + count);
    reserved_ = 0;
}

void FrameBuffer::clear() {
    std::vector<uint8_t>().swap(bytes_);
    start_ = 0;
    reserved_ = 0;
}

}  // namespace zrdev
