#include "devkernel/transport/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "devkernel/memory/secret_memory.h"
#include "devkernel/transport/status.h"

namespace zrdev {
namespace {

using Clock = std::chrono::steady_clock;

// What a read takes from the socket while the frame it belongs to is short
// or its length not yet known.
constexpr size_t readChunk = 64 * 1024;

int pollOne(int socketFd, short events, int timeout, short* revents) {
    pollfd entry{socketFd, events, 0};
    int ready;
    do {
        ready = poll(&entry, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    *revents = entry.revents;
    return ready;
}

int connectOne(const addrinfo& address) {
    int socketFd = socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return -1;
    if (connect(socketFd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            close(socketFd);
            return -1;
        }
        short revents = 0;
        int error = 0;
        socklen_t length = sizeof error;
        if (pollOne(socketFd, POLLOUT, static_cast<int>(connectTimeout.count()), &revents) <= 0 ||
            getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close(socketFd);
            return -1;
        }
    }
    // Requests and answers are small and go one at a time: do not let them
    // wait for more data to fill a segment.
    int on = 1;
    setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // From here on a read or send waits in its own call; a send that can
    // place nothing for the whole time-out gives up.
    timeval sendBound{static_cast<time_t>(connectTimeout.count() / 1000),
                      static_cast<suseconds_t>(connectTimeout.count() % 1000 * 1000)};
    int flags = fcntl(socketFd, F_GETFL);
    if (flags < 0 || fcntl(socketFd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &sendBound, sizeof sendBound) != 0) {
        close(socketFd);
        return -1;
    }
    return socketFd;
}

int connectToHost(const char* host, const char* service) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, service, &hints, &found) != 0) return -1;
    int socketFd = -1;
    for (addrinfo* address = found; address != nullptr && socketFd < 0; address = address->ai_next) {
        socketFd = connectOne(*address);
    }
    freeaddrinfo(found);
    return socketFd;
}

ZRStatus statusOfSendError(int error) {
    return error == EPIPE || error == ECONNRESET ? ZRPOB_PEER_CLOSED : ZRPOB_SOCKET_FAILED;
}

}  // namespace

Deadline Deadline::after(std::chrono::milliseconds wait) {
    Deadline deadline;
    deadline.bounded_ = true;
    deadline.at_ = Clock::now() + wait;
    return deadline;
}

int Deadline::pollTimeout() const {
    if (!bounded_) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

int connectToHosts(const char* const* hosts, uint32_t hostCount, uint32_t port) {
    if (hosts == nullptr || port > 65535) return -1;
    char service[8];
    std::snprintf(service, sizeof service, "%u", port);
    for (uint32_t i = 0; i < hostCount; ++i) {
        if (hosts[i] == nullptr || hosts[i][0] == '\0') continue;
        int socketFd = connectToHost(hosts[i], service);
        if (socketFd >= 0) return socketFd;
    }
    return -1;
}

ZRStatus sendFrame(int socketFd, const FrameHeader& header, const void* payload) {
    iovec piece{const_cast<void*>(payload), header.length};
    return sendFrame(socketFd, header, &piece, header.length > 0 ? 1 : 0);
}

namespace {

// A short frame goes out as one block through send, which costs the kernel
// less than gathering it with sendmsg.
constexpr size_t shortFrameBytes = 2048;

ZRStatus sendBlock(int socketFd, const uint8_t* block, size_t size) {
    // Every round sends something, or fails: the socket's send time-out
    // ends a round in which the peer takes nothing.
    for (size_t sent = 0; sent < size;) {
        ssize_t n = send(socketFd, block + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return ZRPOB_TIMED_OUT;
            return statusOfSendError(errno);
        }
        sent += static_cast<size_t>(n);
    }
    return ZR_OK;
}

// The copy on the stack may be a login frame, which carries the password or
// the authinfo entries: the part used is wiped however the send ends, as
// the caller wipes its own buffer, so that the stack keeps no copy either.
ZRStatus sendShortFrame(int socketFd, const FrameHeader& header, const iovec* pieces, size_t pieceCount) {
    uint8_t frame[shortFrameBytes];
    writeFrameHeader(frame, header);
    size_t size = frameHeaderBytes;
    for (size_t i = 0; i < pieceCount; ++i) {
        // An empty piece may have no address, as sendmsg allows.
        if (pieces[i].iov_len == 0) continue;
        std::memcpy(frame + size, pieces[i].iov_base, pieces[i].iov_len);
        size += pieces[i].iov_len;
    }
    ZRStatus status = sendBlock(socketFd, frame, size);
    wipeMemory(frame, size);
    return status;
}

}  // namespace

ZRStatus sendFrame(int socketFd, const FrameHeader& header, const iovec* pieces, size_t pieceCount) {
    if (socketFd < 0) return ZRPOB_NOT_CONNECTED;
    if (header.length <= shortFrameBytes - frameHeaderBytes) return sendShortFrame(socketFd, header, pieces, pieceCount);
    uint8_t head[frameHeaderBytes];
    writeFrameHeader(head, header);
    // The header goes first, in the same send; a frame of a few pieces needs
    // no memory for the list.
    iovec fewParts[8];
    std::unique_ptr<iovec[]> manyParts;
    iovec* parts = fewParts;
    size_t partCount = pieceCount + 1;
    if (partCount > std::size(fewParts)) {
        manyParts.reset(new (std::nothrow) iovec[partCount]);
        if (manyParts == nullptr) return ZR_NO_MEMORY;
        parts = manyParts.get();
    }
    parts[0] = {head, sizeof head};
    std::copy(pieces, pieces + pieceCount, parts + 1);
    size_t first = 0;
    // Every round sends something, or fails: the socket's send time-out
    // ends a round in which the peer takes nothing.
    while (first < partCount) {
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = std::min<size_t>(partCount - first, IOV_MAX);
        ssize_t sent = sendmsg(socketFd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return ZRPOB_TIMED_OUT;
            return statusOfSendError(errno);
        }
        auto left = static_cast<size_t>(sent);
        while (first < partCount && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < partCount) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return ZR_OK;
}

namespace {

// One read of at most `count` bytes into `into`: ZR_OK with `*got` > 0 (0
// at the end of the stream), or the failure.  A read with a deadline waits
// for data in poll(2) first; any other blocks in recv.
ZRStatus readSome(int socketFd, uint8_t* into, size_t count, const Deadline& deadline, size_t* got) {
    for (;;) {
        int flags = 0;
        if (deadline.bounded()) {
            short revents = 0;
            int ready = pollOne(socketFd, POLLIN, deadline.pollTimeout(), &revents);
            if (ready == 0) return ZRPOB_TIMED_OUT;
            if (ready < 0) return ZRPOB_SOCKET_FAILED;
            flags = MSG_DONTWAIT;
        }
        ssize_t read = recv(socketFd, into, count, flags);
        if (read >= 0) {
            *got = static_cast<size_t>(read);
            return ZR_OK;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return errno == ECONNRESET ? ZRPOB_PEER_CLOSED : ZRPOB_SOCKET_FAILED;
    }
}

// Reads until the first frame (or its header alone) is complete.  A read
// takes a chunk, so that frames that follow come along in the same call; the
// rest of a frame longer than that is read in one piece.
ZRStatus fillBuffer(int socketFd, FrameBuffer& buffer, const Deadline& deadline, bool wholeFrame) {
    if (socketFd < 0) return ZRPOB_NOT_CONNECTED;
    // Every round either completes what is asked for, fails, or adds at
    // least one byte to a frame that is at most 20 bytes and 16 MiB long.
    for (;;) {
        FrameHeader header;
        FrameBuffer::State headerState = buffer.inspectHeader(&header);
        if (headerState == FrameBuffer::State::broken) return ZRPOB_BAD_FRAME;
        size_t want = readChunk;
        if (headerState == FrameBuffer::State::complete) {
            size_t frame = frameHeaderBytes + header.length;
            if (!wholeFrame || buffer.size() >= frame) return ZR_OK;
            if (frame - buffer.size() > want) want = frame - buffer.size();
        }
        uint8_t* room = buffer.reserve(want);
        if (room == nullptr) return ZR_NO_MEMORY;
        size_t got = 0;
        ZRStatus status = readSome(socketFd, room, want, deadline, &got);
        buffer.commit(got);
        if (status != ZR_OK) return status;
        if (got == 0) return buffer.size() == 0 ? ZRPOB_PEER_CLOSED : ZRPOB_BAD_FRAME;
    }
}

}  // namespace

ZRStatus readFrame(int socketFd, FrameBuffer& buffer, const Deadline& deadline) {
    return fillBuffer(socketFd, buffer, deadline, true);
}

ZRStatus readFrameHeader(int socketFd, FrameBuffer& buffer, const Deadline& deadline) {
    return fillBuffer(socketFd, buffer, deadline, false);
}

ZRStatus readExactly(int socketFd, uint8_t* into, size_t count, const Deadline& deadline) {
    if (socketFd < 0) return ZRPOB_NOT_CONNECTED;
    while (count > 0) {
        size_t got = 0;
        ZRStatus status = readSome(socketFd, into, count, deadline, &got);
        if (status != ZR_OK) return status;
        if (got == 0) return ZRPOB_BAD_FRAME;
        into += got;
        count -= got;
    }
    return ZR_OK;
}

bool peerHasGone(int socketFd) {
    if (socketFd < 0) return true;
    short revents = 0;
    if (pollOne(socketFd, POLLIN | POLLRDHUP, 0, &revents) < 0) return true;
    if ((revents & (POLLERR | POLLNVAL)) != 0) return true;
    if ((revents & (POLLRDHUP | POLLHUP)) == 0) return false;
    // A peer that sent its last messages and closed has not gone for the
    // reader until those bytes are read: they are still to be received.
    char byte;
    return recv(socketFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void closeSocket(int socketFd) {
    if (socketFd < 0) return;
    shutdown(socketFd, SHUT_RDWR);
    close(socketFd);
}

}  // namespace zrdev
