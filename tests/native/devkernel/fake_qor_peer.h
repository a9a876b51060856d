// A Qor server stand-in for the transport's tests: it listens on
// 127.0.0.1, accepts one connection on a thread of its own and runs the
// test's script against it, then closes the connection.  Every read of the
// peer waits at most a few seconds, so a transport that sends nothing makes
// the script fail instead of hanging the test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qor.pb-c.h"

namespace devkernel_test {

struct RawFrame {
    uint32_t type = 0;
    uint32_t tag = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> frameBytes(uint32_t type, uint32_t tag, uint32_t flags, const std::vector<uint8_t>& payload);
std::vector<uint8_t> packed(const ProtobufCMessage* message);

class PeerSocket {
public:
    explicit PeerSocket(int fd) : fd_(fd) {}
    // False when no whole frame came within the wait or the stream ended.
    bool readFrame(RawFrame* frame);
    void sendBytes(const std::vector<uint8_t>& bytes);
    void sendFrame(uint32_t type, uint32_t tag, const std::vector<uint8_t>& payload, uint32_t flags = 0);
    void sendMessage(uint32_t type, uint32_t tag, const ProtobufCMessage* message);
    // True when the client closed its end within the wait.
    bool clientClosed();

private:
    bool readExactly(uint8_t* out, size_t count);
    int fd_;
};

// The login as the peer read it, and the answer it gives.
struct LoginSeen {
    bool received = false;
    int type = 0;
    std::string userid;
    bool hasPassword = false;
    std::string password;
    std::vector<uint8_t> token;
    std::string locale;
    std::string uuid;
    bool hasNodes = false;
    int64_t nodes = 0;
};

// Reads the login frame and answers it: accepted with the session and user
// name given, or refused with the reason and code given.
bool answerLogin(PeerSocket& peer, LoginSeen* seen, const char* session = "session-1",
                 const char* username = "tester");
bool refuseLogin(PeerSocket& peer, Qor__Disposition__Reason reason, int32_t code);

class FakeQorPeer {
public:
    using Script = std::function<void(PeerSocket&)>;
    explicit FakeQorPeer(Script script);
    ~FakeQorPeer();
    uint32_t port() const { return port_; }
    // Waits for the script to end and the connection to be closed.
    void finish();

private:
    int listenFd_ = -1;
    uint32_t port_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (it was bound and let go).
uint32_t closedPort();

}  // namespace devkernel_test
