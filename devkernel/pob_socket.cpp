/*
 * Opens, feeds and watches the transport's non-blocking TCP connection. connectToHosts tries each
 * host's resolved addresses with a bounded connect and returns the first socket that connects.
 * sendFrame pushes the header and payload with scatter-gather sends, polling for room on each
 * would-block, and readFrame grows a FrameBuffer by polled reads until its first frame is
 * complete. All waits go through pollOne, with Deadline turning an optional steady-clock end into
 * poll's millisecond argument.
 */
#include "devkernel/pob_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "devkernel/pob_status.h"

namespace zrdev {
namespace {

using Clock = std::chrono::steady_clock;

// The most a single read takes from the socket; frames longer than this
// arrive in several reads.
constexpr size_t readChunk = 64 * 1024;

// Returns poll's count: positive when ready, 0 on time-out, negative on error. An interrupted poll
// restarts with the full timeout, so interruptions can stretch the total wait.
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
    // A non-blocking connect usually reports EINPROGRESS; writability within connectTimeout then
    // signals completion, and SO_ERROR tells whether it succeeded.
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
    return socketFd;
}

int connectToHost(const char* host, const char* service) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always the decimal port built by connectToHosts, so no service-name lookup is
    // needed; AF_UNSPEC lets IPv4 and IPv6 addresses both be tried, in resolver order.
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
    // Rounds up so that time still left, such as 0.3 ms, gives 1 rather than 0, and poll does not
    // report a time-out early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

int connectToHosts(const char* const* hosts, uint32_t hostCount, uint32_t port) {
    if (hosts == nullptr || port > 65535) return -1;
    char service[8];
    // The port is at most 65535 here, so five digits and a NUL fit the eight bytes.
    std::snprintf(service, sizeof service, "%u", port);
    for (uint32_t i = 0; i < hostCount; ++i) {
        if (hosts[i] == nullptr || hosts[i][0] == '\0') continue;
        int socketFd = connectToHost(hosts[i], service);
        if (socketFd >= 0) return socketFd;
    }
    return -1;
}

ZRStatus sendFrame(int socketFd, const FrameHeader& header, const void* payload) {
    if (socketFd < 0) return ZRPOB_NOT_CONNECTED;
    uint8_t head[frameHeaderBytes];
    writeFrameHeader(head, header);
    iovec parts[2] = {{head, sizeof head}, {const_cast<void*>(payload), header.length}};
    size_t first = 0;
    // Every round sends something or waits for room; a peer that takes
    // nothing for the whole time-out ends the send.
    while (first < 2) {
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = 2 - first;
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE.
        ssize_t sent = sendmsg(socketFd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return statusOfSendError(errno);
            short revents = 0;
            int ready = pollOne(socketFd, POLLOUT, static_cast<int>(connectTimeout.count()), &revents);
            if (ready == 0) return ZRPOB_TIMED_OUT;
            if (ready < 0) return ZRPOB_SOCKET_FAILED;
            if ((revents & (POLLERR | POLLHUP)) != 0 && (revents & POLLOUT) == 0) return ZRPOB_PEER_CLOSED;
            continue;
        }
        auto left = static_cast<size_t>(sent);
        // Skips the parts a partial send finished and trims the next: with a 20-byte header and a
        // 100-byte payload, sending 25 leaves the payload from byte 5 with 95 to go.
        while (first < 2 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return ZR_OK;
}

ZRStatus readFrame(int socketFd, FrameBuffer& buffer, const Deadline& deadline) {
    if (socketFd < 0) return ZRPOB_NOT_CONNECTED;
    // Every round either completes the frame, fails, or adds at least one
    // byte to a frame that is at most 20 bytes and 16 MiB long.
    for (;;) {
        // A frame already in the buffer from an earlier read returns at once without touching the
        // socket.
        switch (buffer.inspect(nullptr)) {
        case FrameBuffer::State::complete: return ZR_OK;
        case FrameBuffer::State::broken: return ZRPOB_BAD_FRAME;
        case FrameBuffer::State::incomplete: break;
        }
        short revents = 0;
        int ready = pollOne(socketFd, POLLIN, deadline.pollTimeout(), &revents);
        if (ready == 0) return ZRPOB_TIMED_OUT;
        if (ready < 0) return ZRPOB_SOCKET_FAILED;
        uint8_t* room = buffer.reserve(readChunk);
        ssize_t got = recv(socketFd, room, readChunk, 0);
        // errno is taken right after recv so that the buffer calls that follow cannot change what
        // is tested below.
        int error = errno;
        // Committing zero on failure gives back the reserved room, leaving the buffer as it was.
        buffer.commit(got > 0 ? static_cast<size_t>(got) : 0);
        if (got > 0) continue;
        if (got == 0) return buffer.size() == 0 ? ZRPOB_PEER_CLOSED : ZRPOB_BAD_FRAME;
        if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) continue;
        return error == ECONNRESET ? ZRPOB_PEER_CLOSED : ZRPOB_SOCKET_FAILED;
    }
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
    // A peek with data pending returns it without consuming it, so the peer counts as gone only
    // when nothing unread is left or the peek fails.
    return recv(socketFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void closeSocket(int socketFd) {
    if (socketFd < 0) return;
    // shutdown ends both directions of the connection even when another descriptor refers to the
    // socket; close then frees this one.
    shutdown(socketFd, SHUT_RDWR);
    close(socketFd);
}

}  // namespace zrdev
