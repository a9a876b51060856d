// The transport's TCP socket: connecting along a host list with a time-out,
// sending whole frames, reading into a frame buffer, and telling whether the
// peer has gone.  Once connected the socket blocks, so that a read or a send
// is one system call: a send that makes no progress ends after the
// connection time-out (SO_SNDTIMEO), a read with a deadline waits in poll(2)
// first, and a read that waits for the server's next message ends only when
// data comes or the connection ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <sys/uio.h>

#include "devkernel/transport/frames.h"
#include "kernel/zr_abi.h"

namespace zrdev {

// How long a connection attempt to one address, the login answer, and a
// send that makes no progress may take.
constexpr std::chrono::milliseconds connectTimeout{10000};

class Deadline {
public:
    static Deadline never() { return Deadline(); }
    static Deadline after(std::chrono::milliseconds wait);
    // Milliseconds left for poll(2): -1 for never, 0 once passed.
    int pollTimeout() const;
    bool bounded() const { return bounded_; }

private:
    bool bounded_ = false;
    std::chrono::steady_clock::time_point at_{};
};

// A connected socket to the first host, in list order, whose address takes
// the connection; -1 when none does.
int connectToHosts(const char* const* hosts, uint32_t hostCount, uint32_t port);

// Sends the header and payload as one frame.
ZRStatus sendFrame(int socketFd, const FrameHeader& header, const void* payload);

// The same with the payload in pieces (header.length bytes in all), which
// go out gathered, not copied together first.
ZRStatus sendFrame(int socketFd, const FrameHeader& header, const iovec* pieces, size_t pieceCount);

// Reads until the buffer's first frame is complete; the frame stays in the
// buffer.  A broken header, an end of the stream and a passed deadline are
// failures.
ZRStatus readFrame(int socketFd, FrameBuffer& buffer, const Deadline& deadline);

// The same up to the first frame's header: its payload may still be partly
// on the socket.
ZRStatus readFrameHeader(int socketFd, FrameBuffer& buffer, const Deadline& deadline);

// Reads exactly `count` bytes into `into`, which is the rest of a frame: an
// end of the stream before them is a broken frame.
ZRStatus readExactly(int socketFd, uint8_t* into, size_t count, const Deadline& deadline);

// True when the peer has closed or reset the connection, whether or not
// data it sent before is still unread.
bool peerHasGone(int socketFd);

void closeSocket(int socketFd);

}  // namespace zrdev
