/*
 * Acts as the server end of a transport test. FakeQorPeer binds a loopback listener on a port the
 * system picks; its thread accepts one client, runs the script over a PeerSocket, and closes the
 * socket when the script returns. A frame is the marker "QORF", then four little-endian 32-bit
 * words (type, tag, flags, payload length), then the payload; frameBytes builds frames and
 * readFrame parses them. Every read first waits up to peerWaitMs for data, so a silent client
 * makes reads return false. answerLogin and refuseLogin each read one frame and reply on type 1,
 * tag 1 with a packed IdentExchange.
 */
#include "fake_qor_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace devkernel_test {
namespace {

// The wait for readable data is in milliseconds and applies anew to each poll, not to a whole
// frame.
constexpr int peerWaitMs = 5000;

bool waitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, peerWaitMs) == 1;
}

void putWord(std::vector<uint8_t>& out, uint32_t value) {
    // The low byte goes first, so 0x01020304 goes out as 04 03 02 01; getWord puts the bytes back
    // together in the same order.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t getWord(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

int listenOnLoopback(uint32_t* port) {
    // The zeroed address has port 0, so bind takes a free port, which getsockname then reads. A
    // failure at any step closes the socket and gives -1.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

std::vector<uint8_t> frameBytes(uint32_t type, uint32_t tag, uint32_t flags, const std::vector<uint8_t>& payload) {
    // The marker and four words make the 20-byte header that readFrame expects. The length word is
    // payload.size() cut to 32 bits.
    std::vector<uint8_t> bytes = {'Q', 'O', 'R', 'F'};
    putWord(bytes, type);
    putWord(bytes, tag);
    putWord(bytes, flags);
    putWord(bytes, static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> packed(const ProtobufCMessage* message) {
    // The vector is sized to the packed size first, so pack writes straight into its storage.
    std::vector<uint8_t> bytes(protobuf_c_message_get_packed_size(message));
    protobuf_c_message_pack(message, bytes.data());
    return bytes;
}

bool PeerSocket::readExactly(uint8_t* out, size_t count) {
    // recv may return fewer bytes than asked, so the loop advances and asks again. A timeout, an
    // error or the end of stream (0) fails the read.
    while (count > 0) {
        if (!waitReadable(fd_)) return false;
        ssize_t got = recv(fd_, out, count, 0);
        if (got <= 0) return false;
        out += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

bool PeerSocket::readFrame(RawFrame* frame) {
    uint8_t header[20];
    // A wrong marker fails without trying to find the next frame. A length word of zero reads no
    // payload and succeeds.
    if (!readExactly(header, sizeof header) || std::memcmp(header, "QORF", 4) != 0) return false;
    frame->type = getWord(header + 4);
    frame->tag = getWord(header + 8);
    frame->flags = getWord(header + 12);
    frame->payload.resize(getWord(header + 16));
    return readExactly(frame->payload.data(), frame->payload.size());
}

void PeerSocket::sendBytes(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE. On an error the rest of the
        // bytes are dropped without a report.
        ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void PeerSocket::sendFrame(uint32_t type, uint32_t tag, const std::vector<uint8_t>& payload, uint32_t flags) {
    sendBytes(frameBytes(type, tag, flags, payload));
}

void PeerSocket::sendMessage(uint32_t type, uint32_t tag, const ProtobufCMessage* message) {
    sendFrame(type, tag, packed(message));
}

bool PeerSocket::clientClosed() {
    uint8_t byte;
    // Gives true only when data becomes readable within the wait and recv then returns 0, the end
    // of stream. A pending byte or a timeout gives false.
    return waitReadable(fd_) && recv(fd_, &byte, 1, 0) == 0;
}

bool answerLogin(PeerSocket& peer, LoginSeen* seen, const char* session, const char* username) {
    RawFrame frame;
    // Only a frame of type 1 and tag 1 counts as a login; any other frame fails.
    if (!peer.readFrame(&frame) || frame.type != 1 || frame.tag != 1) return false;
    Qor__IdentExchange* ident = qor__ident_exchange__unpack(nullptr, frame.payload.size(), frame.payload.data());
    if (ident == nullptr) return false;
    if (seen != nullptr) {
        seen->received = true;
        // Optional fields that are absent become 0, "" or false. Everything is copied, so seen
        // keeps nothing that points into the message freed below.
        seen->type = ident->has_type ? ident->type : 0;
        seen->userid = ident->userid != nullptr ? ident->userid : "";
        seen->hasPassword = ident->password != nullptr;
        seen->password = ident->password != nullptr ? ident->password : "";
        seen->token.assign(ident->token.data, ident->token.data + ident->token.len);
        seen->locale = ident->locale != nullptr ? ident->locale : "";
        seen->uuid = ident->uuid != nullptr ? ident->uuid : "";
        seen->hasNodes = ident->has_number_of_nodes;
        seen->nodes = ident->number_of_nodes;
    }
    qor__ident_exchange__free_unpacked(ident, nullptr);
    Qor__Disposition ok;
    qor__disposition__init(&ok);
    // Severity and reason are marked present with the values that init leaves in them.
    ok.has_severity = ok.has_reason = 1;
    Qor__IdentExchange answer;
    qor__ident_exchange__init(&answer);
    answer.disposition = &ok;
    // The const_cast is only to fit the field types; packing reads the strings.
    answer.uuid = const_cast<char*>(session);
    answer.username = const_cast<char*>(username);
    peer.sendMessage(1, 1, &answer.base);
    return true;
}

bool refuseLogin(PeerSocket& peer, Qor__Disposition__Reason reason, int32_t code) {
    RawFrame frame;
    if (!peer.readFrame(&frame)) return false;
    Qor__Disposition refused;
    qor__disposition__init(&refused);
    refused.has_severity = refused.has_reason = 1;
    refused.severity = QOR__DISPOSITION__SEVERITY__ERROR;
    refused.reason = reason;
    // status_code is marked present only for a nonzero code.
    refused.has_status_code = code != 0;
    refused.status_code = code;
    Qor__IdentExchange answer;
    qor__ident_exchange__init(&answer);
    answer.disposition = &refused;
    peer.sendMessage(1, 1, &answer.base);
    return true;
}

FakeQorPeer::FakeQorPeer(Script script) {
    listenFd_ = listenOnLoopback(&port_);
    // The thread owns the moved script. If listening failed, or no client connects within the
    // wait, the thread ends without running the script.
    thread_ = std::thread([this, script = std::move(script)] {
        if (listenFd_ < 0 || !waitReadable(listenFd_)) return;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        PeerSocket peer(fd);
        script(peer);
        close(fd);
    });
}

// joinable guards the join, so the destructor may call finish after a test already has.
void FakeQorPeer::finish() {
    if (thread_.joinable()) thread_.join();
}

FakeQorPeer::~FakeQorPeer() {
    finish();
    if (listenFd_ >= 0) close(listenFd_);
}

// The port is bound and closed at once, so nothing of this peer listens on it. If listening fails,
// the port comes back as 0.
uint32_t closedPort() {
    uint32_t port = 0;
    int fd = listenOnLoopback(&port);
    if (fd >= 0) close(fd);
    return port;
}

}  // namespace devkernel_test
