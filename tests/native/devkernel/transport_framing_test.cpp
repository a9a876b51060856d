// Frames from the server: how the transport hands them out, what it makes
// of broken ones, and how its event and ready bit follow its buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "devkernel/transport/status.h"
#include "fake_qor_peer.h"
#include "transport_harness.h"

using namespace devkernel_test;

namespace {

// Copies the string's characters as bytes; a string literal reaches it through its const char*, so
// it stops at the first NUL, and bytesOf("abc\0def") gives only the three bytes of "abc".
std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// What a server sends after the login, and what the client's next read
// must give.
struct BrokenStream {
    // Becomes the test's name through the generator passed to the instantiation, so it may hold
    // only letters, digits and underscores.
    const char* name;
    // Sent raw with sendBytes right after the login answer, and then the peer's script ends; an
    // empty vector sends nothing at all.
    std::vector<uint8_t> bytes;
    ZRStatus expected;
};

// Overwrites the four bytes at offset 16 of an empty-payload frame with length, least significant
// byte first; 16 MiB + 1 = 0x01000001 becomes 01 00 00 01. Only this header goes out, so no
// payload follows the length it announces.
std::vector<uint8_t> headerWithLength(uint32_t length) {
    std::vector<uint8_t> header = frameBytes(3, 2, 0, {});
    for (int i = 0; i < 4; ++i) header[16 + i] = static_cast<uint8_t>(length >> (8 * i));
    return header;
}

// Builds a frame announcing 100 payload bytes and keeps only its first 30, so the stream ends
// before the frame does; the suite expects a bad frame here, not a peer close.
std::vector<uint8_t> truncatedFrame() {
    std::vector<uint8_t> frame = frameBytes(3, 2, 0, std::vector<uint8_t>(100, 0));
    frame.resize(30);
    return frame;
}

uint32_t flagsOf(ZRPobConnection* transport) { return transport->flags; }

}  // namespace

class TransportBrokenStream : public testing::TestWithParam<BrokenStream> {};

// Each broken stream runs twice, once through receive and once through readReply, and each pass
// has its own peer and harness, so nothing from the first pass reaches the second.
TEST_P(TransportBrokenStream, ReadingGivesAStatusAndLeavesTheTransportDisconnected) {
    for (bool decoded : {false, true}) {
        FakeQorPeer peer([&](PeerSocket& socket) {
            answerLogin(socket, nullptr);
            socket.sendBytes(GetParam().bytes);
        });
        TransportHarness harness;
        ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
        ZRStatus status;
        if (decoded) {
            // A nonzero dummy, so the check below proves that readReply writes nullptr on failure
            // instead of leaving the pointer as it was.
            QORDecodedResponse* reply = reinterpret_cast<QORDecodedResponse*>(1);
            status = harness.transport->readReply(harness.transport, harness.pool, &reply, 2, 0);
            EXPECT_EQ(reply, nullptr);
        } else {
            ZRPobMessage message{};
            status = harness.transport->receive(harness.transport, harness.pool, &message);
        }
        EXPECT_EQ(status, GetParam().expected) << (decoded ? "readReply" : "receive");
        EXPECT_EQ(harness.transport->isConnected(harness.transport), 0);
        peer.finish();
    }
}

// Only an empty stream, a close between frames, gives PEER_CLOSED; the four bytes of "HTTP"
// followed by the close end inside a header and count as a bad frame, like the oversized length,
// the wrong magic and the truncated payload.
INSTANTIATE_TEST_SUITE_P(
    Frames, TransportBrokenStream,
    testing::Values(BrokenStream{"LengthOverTheLimit", headerWithLength(16u * 1024 * 1024 + 1), zrdev::ZRPOB_BAD_FRAME},
                    BrokenStream{"BadMagic", bytesOf("QORX and more than a header's worth"), zrdev::ZRPOB_BAD_FRAME},
                    BrokenStream{"GarbageShorterThanAHeader", bytesOf("HTTP"), zrdev::ZRPOB_BAD_FRAME},
                    BrokenStream{"TruncatedFrame", truncatedFrame(), zrdev::ZRPOB_BAD_FRAME},
                    BrokenStream{"ClosedBetweenFrames", {}, zrdev::ZRPOB_PEER_CLOSED}),
    [](const testing::TestParamInfo<BrokenStream>& info) { return info.param.name; });

// A frame around the length limit from a peer that keeps the connection
// open: a frame up to the limit is read whole, and a header one byte over it
// ends the read at once.  A reader that took that header for a frame would
// wait for bytes that never come; the peer gives up after a few seconds and
// closes, so such a reader fails the test instead of hanging it.
struct FrameAtTheLimit {
    const char* name;
    uint32_t length;
    // When true the peer sends a whole response frame of length bytes; when false it sends only a
    // header announcing that length.
    bool accepted;
};

// Lets gtest print a parameter by its name in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const FrameAtTheLimit& frame, std::ostream* out) { *out << frame.name; }

class TransportFrameLimit : public testing::TestWithParam<FrameAtTheLimit> {};

// A response of exactly `length` bytes: its description fills it.
std::vector<uint8_t> responseOfLength(uint32_t length) {
    // The response is one tag byte, four length bytes and the description; for length 16777216 the
    // description is 16777211 'd' bytes.
    const uint32_t text = length - 5;   // the field's tag and its four-byte length
    std::vector<uint8_t> payload = {0x42};
    // Writes the text length in 7-bit groups, least significant first, with the high bit set on
    // all but the last, so it always takes four bytes: 16777211 becomes FB FF FF 07. Four groups
    // reach 2^28 - 1, enough for lengths near the limit.
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>((text >> (7 * i)) & 0x7f) | (i < 3 ? 0x80 : 0));
    payload.resize(length, 'd');
    return payload;
}

TEST_P(TransportFrameLimit, AFrameUpToTheLimitIsReadAndOneByteOverEndsTheReadAtOnce) {
    const FrameAtTheLimit& frame = GetParam();
    // Rejected lengths build no payload; responseOfLength(0xffffffff) would need four gigabytes.
    const std::vector<uint8_t> payload = frame.accepted ? responseOfLength(frame.length) : std::vector<uint8_t>{};
    for (bool decoded : {false, true}) {
        std::atomic<bool> readReturned{false};
        std::atomic<bool> peerGaveUp{false};
        FakeQorPeer peer([&](PeerSocket& socket) {
            answerLogin(socket, nullptr);
            socket.sendBytes(frame.accepted ? frameBytes(3, 2, 0, payload) : headerWithLength(frame.length));
            // Checks every 10 ms whether the client's read has returned; once 5000 ms have passed
            // it records that it gave up and returns.
            for (int waited = 0; !readReturned; waited += 10) {
                if (waited >= 5000) {
                    peerGaveUp = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        TransportHarness harness;
        ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
        ZRStatus status;
        ZRPobMessage message{};
        QORDecodedResponse* reply = nullptr;
        if (decoded) {
            status = harness.transport->readReply(harness.transport, harness.pool, &reply, 2, 0);
        } else {
            status = harness.transport->receive(harness.transport, harness.pool, &message);
        }
        // Set before finish, so the peer's loop ends at its next 10 ms check instead of running to
        // its five-second limit.
        readReturned = true;
        peer.finish();
        // If the peer gave up, the read returned only because the peer stopped waiting.
        EXPECT_FALSE(peerGaveUp) << "the read waited for the peer to give up";
        const char* path = decoded ? "readReply" : "receive";
        if (frame.accepted) {
            EXPECT_EQ(status, ZR_OK) << path;
            if (decoded) {
                EXPECT_NE(reply, nullptr);
            } else {
                ASSERT_EQ(message.length, frame.length);
                // Compares every byte, the tag and length prefix included, so receive must hand
                // back the payload untouched.
                EXPECT_EQ(std::memcmp(message.data, payload.data(), payload.size()), 0);
            }
        } else {
            EXPECT_EQ(status, zrdev::ZRPOB_BAD_FRAME) << path;
            EXPECT_EQ(harness.transport->isConnected(harness.transport), 0) << path;
        }
    }
}

constexpr uint32_t kFrameLimit = 16u * 1024 * 1024;

// Both accepted cases lie at or below the limit and both rejected ones above it, so the limit is
// inclusive; 0xffffffff also checks that a length at the top of the type is refused.
INSTANTIATE_TEST_SUITE_P(
    Frames, TransportFrameLimit,
    testing::Values(FrameAtTheLimit{"OneShortOfTheLimit", kFrameLimit - 1, true},
                    FrameAtTheLimit{"AtTheLimit", kFrameLimit, true},
                    FrameAtTheLimit{"OneOverTheLimit", kFrameLimit + 1, false},
                    FrameAtTheLimit{"FarOverTheLimit", 0xffffffffu, false}),
    [](const testing::TestParamInfo<FrameAtTheLimit>& info) { return info.param.name; });

TEST(TransportFraming, APayloadThatIsNoResponseEndsTheConnection) {
    FakeQorPeer peer([](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        socket.sendFrame(3, 2, {0x0a, 0x05, 0x01});   // a field longer than the payload
        socket.clientClosed();
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    QORDecodedResponse* reply = nullptr;
    // The frame itself is well formed, so the failure comes from decoding its payload and gives
    // UNDECODABLE rather than BAD_FRAME; it still disconnects.
    EXPECT_EQ(harness.transport->readReply(harness.transport, harness.pool, &reply, 2, 0), zrdev::ZRPOB_UNDECODABLE);
    EXPECT_EQ(harness.transport->isConnected(harness.transport), 0);
}

TEST(TransportFraming, ReceiveCopiesThePayloadAndTheHeaderFields) {
    FakeQorPeer peer([](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        // bytesOf stops at the literal's NUL, so only "abc" is sent; the flags value 7 travels in
        // the header and comes back in message.flags.
        socket.sendFrame(3, 100, bytesOf("abc\0def"), 7);
        socket.sendFrame(2, 4, {});
        socket.clientClosed();
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    ZRPobMessage message{};
    ASSERT_EQ(harness.transport->receive(harness.transport, harness.pool, &message), ZR_OK);
    EXPECT_EQ(message.type, 3u);
    EXPECT_EQ(message.tag, 100u);
    EXPECT_EQ(message.flags, 7u);
    ASSERT_EQ(message.length, 3u);
    EXPECT_EQ(std::memcmp(message.data, "abc", 3), 0);
    ZRPobMessage empty{};
    ASSERT_EQ(harness.transport->receive(harness.transport, harness.pool, &empty), ZR_OK);
    EXPECT_EQ(empty.type, 2u);
    EXPECT_EQ(empty.tag, 4u);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_NE(harness.transport->isConnected(harness.transport), 0);
}

TEST(TransportFraming, ABufferedMessageSetsTheReadyBitAndSignalsTheEventAtOnce) {
    FakeQorPeer peer([](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        // Both frames in one write, so that one read takes both.
        std::vector<uint8_t> two = frameBytes(3, 2, 0, bytesOf("first"));
        std::vector<uint8_t> second = frameBytes(3, 2, 0, bytesOf("second"));
        two.insert(two.end(), second.begin(), second.end());
        socket.sendBytes(two);
        socket.clientClosed();
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    ZRPobConnection* transport = harness.transport;
    ZREventDescriptor descriptor{};
    ZREvent* event = harness.kernel->createEvent(harness.kernel, &descriptor, nullptr, "QOR Response Event");
    ZRWaitService* waits = harness.kernel->getService(harness.kernel, 1, &event, 0);
    // Arms the event on the transport, then waits up to 5000 ms; OK means the frames arrived and
    // the event was signalled.
    ASSERT_EQ(transport->waitEvent(transport, event), ZR_OK);
    ASSERT_EQ(waits->wait(waits, 1, &event, 0, 0, 5000), ZR_OK);

    ZRPobMessage first{};
    // Both frames came in one write, so after this receive the second one stays buffered and the
    // ready bit stays set.
    ASSERT_EQ(transport->receive(transport, harness.pool, &first), ZR_OK);
    ASSERT_EQ(first.length, 5u);
    EXPECT_NE(flagsOf(transport) & ZRPOB_FLAG_MESSAGE_READY, 0u);

    // What the event watcher does with a connection whose message is still
    // unread: clear the bit, reset, re-arm; the event must answer at once.
    transport->flags &= ~ZRPOB_FLAG_MESSAGE_READY;
    ASSERT_EQ(event->reset(event), ZR_OK);
    transport->clearPending(transport);
    ASSERT_EQ(transport->waitEvent(transport, event), ZR_OK);
    // Arming with a message already buffered sets the bit again and signals the event at once,
    // without waiting for the socket.
    EXPECT_NE(flagsOf(transport) & ZRPOB_FLAG_MESSAGE_READY, 0u);
    EXPECT_NE(event->poll(event, nullptr), 0);
    // A zero timeout makes the wait report at once; OK here means the event was already signalled.
    EXPECT_EQ(waits->wait(waits, 1, &event, 0, 0, 0), ZR_OK);

    ZRPobMessage second{};
    ASSERT_EQ(transport->receive(transport, harness.pool, &second), ZR_OK);
    EXPECT_EQ(second.length, 6u);
    // With the buffer empty the bit is cleared, the event is no longer signalled, and a
    // zero-timeout wait gives ZR_WAIT_TIMEOUT.
    EXPECT_EQ(flagsOf(transport) & ZRPOB_FLAG_MESSAGE_READY, 0u);
    EXPECT_EQ(event->poll(event, nullptr), 0);
    EXPECT_EQ(waits->wait(waits, 1, &event, 0, 0, 0), ZR_WAIT_TIMEOUT);
    transport->disconnect(transport);
    event->release(event);
}

TEST(TransportFraming, APeerThatClosedStaysConnectedUntilItsLastMessageIsRead) {
    FakeQorPeer peer([](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        socket.sendFrame(3, 2, bytesOf("last words"));
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    peer.finish();
    ZRPobConnection* transport = harness.transport;
    // What the peer sent before it closed is still to be received.
    EXPECT_NE(transport->isConnected(transport), 0);
    ZRPobMessage message{};
    ASSERT_EQ(transport->receive(transport, harness.pool, &message), ZR_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(message.data), message.length), "last words");
    // With nothing left to read, the peer's end shows a moment after its close.
    bool connected = true;
    // Polls up to 500 times, 10 ms apart, about five seconds in all, and stops at the first check
    // that reports disconnected.
    for (int i = 0; i < 500 && connected; ++i) {
        connected = transport->isConnected(transport) != 0;
        if (connected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(connected);
    ZRPobMessage after{};
    EXPECT_EQ(transport->receive(transport, harness.pool, &after), zrdev::ZRPOB_NOT_CONNECTED);
}

TEST(TransportFraming, StopSendsTheControlFrameAndOtherCommandsNothing) {
    RawFrame control;
    bool received = false;
    FakeQorPeer peer([&](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        received = socket.readFrame(&control);
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    ZRPobConnection* transport = harness.transport;
    // Code 5 is refused with BAD_INPUT and puts nothing on the wire: the first frame the peer
    // reads after the login must be the stop frame checked below.
    EXPECT_EQ(transport->control(transport, 5, 0, 0, 0, 0, 0, 0, nullptr), ZR_BAD_INPUT);
    EXPECT_EQ(transport->control(transport, ZRPOB_CONTROL_STOP_ACTION, 0, 0, 0, 0, 0, 0, nullptr), ZR_OK);
    peer.finish();
    ASSERT_TRUE(received);
    EXPECT_EQ(control.type, 2u);
    EXPECT_EQ(control.tag, 3u);
    EXPECT_EQ(control.flags, 2u);
    EXPECT_TRUE(control.payload.empty());
}

TEST(TransportFraming, AMessageLongerThanAFrameIsRefusedAndTheConnectionStays) {
    FakeQorPeer peer([](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        socket.clientClosed();
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    std::vector<uint8_t> large(16u * 1024 * 1024 + 1);
    ZRPobMessage message{};
    message.data = large.data();
    message.length = large.size();
    message.type = 3;
    message.tag = 4;
    // An oversized outgoing message is only refused and the connection stays up, unlike an
    // oversized incoming frame, which disconnects.
    EXPECT_EQ(harness.transport->sendMessage(harness.transport, &message), zrdev::ZRPOB_TOO_LARGE);
    EXPECT_NE(harness.transport->isConnected(harness.transport), 0);
}

TEST(TransportFraming, OperationsOfATransportThatNeverConnectedFail) {
    TransportHarness harness;
    ZRPobConnection* transport = harness.transport;
    ZRPobMessage message{};
    QORDecodedResponse* reply = nullptr;
    QORRequestBlock request{};
    request.actionName = "test.echo";
    EXPECT_EQ(transport->isConnected(transport), 0);
    EXPECT_EQ(transport->receive(transport, harness.pool, &message), zrdev::ZRPOB_NOT_CONNECTED);
    EXPECT_EQ(transport->readReply(transport, harness.pool, &reply, 2, 0), zrdev::ZRPOB_NOT_CONNECTED);
    EXPECT_EQ(transport->sendRequest(transport, &request, 2, 0), zrdev::ZRPOB_NOT_CONNECTED);
    EXPECT_EQ(transport->control(transport, 2, 0, 0, 0, 0, 0, 0, nullptr), zrdev::ZRPOB_NOT_CONNECTED);
    // gtest's string check tells nullptr from "", so a transport that never connected must return
    // an empty string, not a null pointer.
    EXPECT_STREQ(transport->getSession(transport), "");
}
