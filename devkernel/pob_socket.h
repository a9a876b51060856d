// The transport's TCP socket: connecting along a host list with a time-out,
// sending whole frames, reading into a frame buffer, and telling whether the
// peer has gone.  The socket is non-blocking; every wait is a poll(2) with a
// bound, except reads that wait for the server's next message, which end
// only when data comes or the connection ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "devkernel/pob_frames.h"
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

private:
    bool bounded_ = false;
    std::chrono::steady_clock::time_point at_{};
};

// A connected socket to the first host, in list order, whose address takes
// the connection; -1 when none does.
int connectToHosts(const char* const* hosts, uint32_t hostCount, uint32_t port);

// Sends the header and payload as one frame.
ZRStatus sendFrame(int socketFd, const FrameHeader& header, const void* payload);

// Reads until the buffer's first frame is complete; the frame stays in the
// buffer.  A broken header, an end of the stream and a passed deadline are
// failures.
ZRStatus readFrame(int socketFd, FrameBuffer& buffer, const Deadline& deadline);

// True when the peer has closed or reset the connection, whether or not
// data it sent before is still unread.
bool peerHasGone(int socketFd);

void closeSocket(int socketFd);

}  // namespace zrdev
