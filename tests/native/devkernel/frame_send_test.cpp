// Sending frames: a short frame goes out from one copy on the stack, a longer
// one gathered from its pieces.  Both must put the same bytes on the wire,
// whatever the pieces, on either side of the limit between them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "devkernel/transport/frames.h"
#include "devkernel/transport/socket.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The largest payload that goes out from the stack copy.
constexpr size_t shortPayloadLimit = 2048 - zrdev::frameHeaderBytes;

class SocketPair {
public:
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
    ~SocketPair() {
        close(ends_[0]);
        close(ends_[1]);
    }
    int sender() const { return ends_[0]; }
    Bytes receive(size_t count) const {
        Bytes got(count);
        for (size_t at = 0; at < count;) {
            ssize_t n = recv(ends_[1], got.data() + at, count - at, 0);
            if (n <= 0) return {};
            at += static_cast<size_t>(n);
        }
        return got;
    }

private:
    int ends_[2] = {-1, -1};
};

Bytes payloadOf(size_t length) {
    Bytes payload(length);
    for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
    return payload;
}

// The payload cut into `count` pieces of uneven length (empty ones among them
// when the payload is shorter than the pieces).
std::vector<iovec> piecesOf(Bytes& payload, size_t count) {
    std::vector<iovec> pieces;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t length = i + 1 == count ? payload.size() - at : std::min(payload.size() - at, (i * 37) % 301);
        pieces.push_back({payload.data() + at, length});
        at += length;
    }
    return pieces;
}

TEST(FrameSend, ShortAndGatheredFramesPutTheHeaderAndThePiecesInOrderOnTheWire) {
    for (size_t length : {size_t{0}, size_t{1}, shortPayloadLimit - 1, shortPayloadLimit, shortPayloadLimit + 1,
                          size_t{5000}}) {
        // One piece; a few; more than the gathered send holds without a list of its own.
        for (size_t count : {size_t{1}, size_t{3}, size_t{12}}) {
            SCOPED_TRACE(testing::Message() << length << " bytes in " << count << " pieces");
            SocketPair pair;
            Bytes payload = payloadOf(length);
            std::vector<iovec> pieces = piecesOf(payload, count);
            zrdev::FrameHeader header{3, 2, 0x11, static_cast<uint32_t>(length)};
            ASSERT_EQ(zrdev::sendFrame(pair.sender(), header, pieces.data(), pieces.size()), ZR_OK);
            Bytes expected(zrdev::frameHeaderBytes);
            zrdev::writeFrameHeader(expected.data(), header);
            expected.insert(expected.end(), payload.begin(), payload.end());
            EXPECT_EQ(pair.receive(expected.size()), expected);
        }
    }
}

TEST(FrameSend, AFailedSendOfAShortFrameIsReported) {
    SocketPair pair;
    shutdown(pair.sender(), SHUT_WR);
    Bytes payload = payloadOf(10);
    zrdev::FrameHeader header{3, 2, 0, 10};
    EXPECT_NE(zrdev::sendFrame(pair.sender(), header, payload.data()), ZR_OK);
}

}  // namespace
