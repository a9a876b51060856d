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
#include <vector>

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
        complete,     // the first frame is there in full
        broken,       // the first header has a bad magic or a length over the limit
    };

    // Looks at the first frame; its header is filled for complete frames.
    State inspect(FrameHeader* header) const;
    bool hasCompleteFrame() const { return inspect(nullptr) == State::complete; }
    size_t size() const { return bytes_.size() - start_; }

    // The payload of the first frame; valid while it is complete and until
    // the next change of the buffer.
    const uint8_t* payload() const { return bytes_.data() + start_ + frameHeaderBytes; }
    void dropFirstFrame();

    // Room for `count` more bytes at the end; `commit` keeps what was written.
    uint8_t* reserve(size_t count);
    void commit(size_t count);

    void clear();

private:
    std::vector<uint8_t> bytes_;
    size_t start_ = 0;
    size_t reserved_ = 0;
};

}  // namespace zrdev
