// Fuzz target "frame": the framing of the byte stream a server sends, as the
// transport reads it (readFrame, then takeFrame for each frame handed out).
//
// Input: byte 0 is the number of bytes each read from the socket gives (0:
// as many as one read asks for, 64 KiB); the rest is the stream, frames of
// a 20-byte header ("QORF", then type, tag, flags and payload length,
// little-endian 32-bit) and their payloads.
//
// Each complete frame must give back exactly the header and payload bytes
// that the stream holds at its place; a broken header ends the stream, as
// it ends the connection.
#include <algorithm>
#include <cstring>

#include "devkernel/transport/frames.h"
#include "record_walk.h"

namespace {

// What one read of the transport asks the socket for.
constexpr size_t kReadRoom = 64 * 1024;

uint32_t wordAt(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t readSize = data[0] == 0 ? kReadRoom : data[0];
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    zrdev::FrameBuffer buffer;
    size_t read = 0;   // bytes of the stream in the buffer or handed out
    size_t taken = 0;  // bytes of the frames handed out
    for (;;) {
        zrdev::FrameHeader header{};
        const zrdev::FrameBuffer::State state = buffer.inspect(&header);
        if (state == zrdev::FrameBuffer::State::broken) break;
        if (state == zrdev::FrameBuffer::State::complete) {
            const uint8_t* frame = stream + taken;
            fuzz::require(read - taken >= zrdev::frameHeaderBytes + header.length, "a complete frame was read");
            fuzz::require(header.type == wordAt(frame + 4) && header.tag == wordAt(frame + 8) &&
                              header.flags == wordAt(frame + 12) && header.length == wordAt(frame + 16),
                          "the header is the one in the stream");
            fuzz::require(header.length <= zrdev::maxFramePayload, "the payload is within the limit");
            fuzz::require(buffer.hasCompleteFrame(), "a complete frame counts as one");
            fuzz::require(std::memcmp(buffer.payload(), frame + zrdev::frameHeaderBytes, header.length) == 0,
                          "the payload is the one in the stream");
            buffer.dropFirstFrame();
            taken += zrdev::frameHeaderBytes + header.length;
            fuzz::require(buffer.size() == read - taken, "the buffer holds what was not handed out");
            continue;
        }
        if (read == length) break;  // the peer closed
        const size_t count = std::min({readSize, kReadRoom, length - read});
        uint8_t* room = buffer.reserve(kReadRoom);
        std::memcpy(room, stream + read, count);
        buffer.commit(count);
        read += count;
    }
    buffer.clear();
    fuzz::require(buffer.size() == 0, "a cleared buffer is empty");
    return 0;
}
