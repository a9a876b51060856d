// The framing of the Qor protocol: every message is a 20-byte header (the
// bytes "QORF", then type, tag, flags and payload length as unsigned 32-bit
// little-endian numbers) followed by the payload, at most 16 MiB.
//
// FrameBuffer holds the bytes read from the socket and not yet handed out;
// it may hold more than one frame, which is how a transport knows that a
// complete message is ready before the socket shows anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zrdev {

constexpr size_t frameHeaderBytes = 20;
constexpr uint32_t maxFramePayload = 16u * 1024 * 1024;

struct FrameHeader {
    uint32_t type;
    uint32_t tag;
    uint32_t flags;
    uint32_t length;
};

void writeFrameHeader(uint8_t out[frameHeaderBytes], const FrameHeader& header);

class FrameBuffer {
public:
    enum class State {
        incomplete,   // more bytes are needed
        complete,     // the first frame (or, for inspectHeader, its header) is there in full
        broken,       // the first header has a bad magic or a length over the limit
    };

    // Looks at the first frame; its header is filled for complete frames.
    State inspect(FrameHeader* header) const;
    // The same for the first frame's header alone: complete (and filled in)
    // once its 20 bytes are here, whether or not its payload is.
    State inspectHeader(FrameHeader* header) const;
    bool hasCompleteFrame() const { return inspect(nullptr) == State::complete; }
    size_t size() const { return end_ - start_; }

    // The payload of the first frame, or of what is here of it once its
    // header is; valid until the next change of the buffer.
    const uint8_t* payload() const { return data_.get() + start_ + frameHeaderBytes; }
    void dropFirstFrame();
    // Drops every byte held; the storage stays for the next frames.
    void dropAll() { start_ = end_ = 0; }

    // Room for `count` more bytes at the end, not cleared (null when there
    // is no memory for it); `commit` keeps what was written.
    uint8_t* reserve(size_t count);
    void commit(size_t count);

    // Forgets the bytes and gives the storage back.
    void clear();

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
    size_t start_ = 0;
    size_t end_ = 0;
    size_t reserved_ = 0;
};

}  // namespace zrdev
