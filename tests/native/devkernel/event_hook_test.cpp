// What a transport does with events through the kernel's internal hooks:
// signal them, tie them to a socket, and report buffered messages.  This
// test links the kernel's objects directly, since the hooks are not exports.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "devkernel/core/kernel_table.h"
#include "devkernel/events/event_hooks.h"

namespace {

// Each test gets a fresh event from the linked-in kernel table, and the wait service the table
// gives for that one event. TearDown releases only the event.
class DevkernelEventHook : public testing::Test {
protected:
    void SetUp() override {
        event = table->createEvent(table, &descriptor, nullptr, "hooked event");
        ASSERT_NE(event, nullptr);
        service = table->getService(table, 1, &event, 0);
    }
    void TearDown() override { event->release(event); }
    ZRHndl* table = zrdev::kernelTable();
    ZREventDescriptor descriptor{};
    ZREvent* event = nullptr;
    ZRWaitService* service = nullptr;
};

// The buffered-message callback for watchSocket reports whatever bool its context points to. A
// test flips that bool to say a message is waiting or not.
bool sayBuffered(void* context) { return *static_cast<bool*>(context); }

}  // namespace

TEST_F(DevkernelEventHook, SignalWakesPollAndWaitUntilReset) {
    // signalEvent is the only way these tests set an event. Once it is set, poll gives nonzero and
    // a state of 1.
    zrdev::signalEvent(event);
    uint32_t state = 0;
    EXPECT_NE(event->poll(event, &state), 0);
    EXPECT_EQ(state, 1u);
    // With the event already signalled, the endless wait (-1) returns ZR_OK. After the reset, a
    // zero timeout gives ZR_WAIT_TIMEOUT instead of blocking.
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, -1), ZR_OK);
    EXPECT_EQ(event->reset(event), ZR_OK);
    EXPECT_EQ(event->poll(event, &state), 0);
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, 0), ZR_WAIT_TIMEOUT);
}

TEST_F(DevkernelEventHook, WaitForAnyWakesForTheOneSignalled) {
    ZREvent* other = table->createEvent(table, &descriptor, nullptr, "other");
    ZREvent* both[] = {event, other};
    zrdev::signalEvent(other);
    // Only other is signalled, and the wait over both still ends with ZR_OK, so one signalled
    // event is enough.
    EXPECT_EQ(service->wait(service, 2, both, 0, 0, -1), ZR_OK);
    other->release(other);
}

TEST_F(DevkernelEventHook, SignalFromAnotherThreadEndsAWaitWithoutTimeOut) {
    // The signal may come before or after the wait starts. Either way the endless wait must end
    // with ZR_OK.
    std::thread signaller([this] { zrdev::signalEvent(event); });
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, -1), ZR_OK);
    signaller.join();
}

TEST_F(DevkernelEventHook, TiedSocketSignalsWhileReadable) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Tying pair[0] makes the event follow the socket. It is unsignalled while empty, signalled
    // once a byte is readable, and unsignalled again once the byte is read, with no reset.
    zrdev::watchSocket(event, pair[0], nullptr, nullptr);
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, 0), ZR_WAIT_TIMEOUT);
    ASSERT_EQ(write(pair[1], "m", 1), 1);
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, -1), ZR_OK);
    EXPECT_NE(event->poll(event, nullptr), 0);
    char byte;
    ASSERT_EQ(read(pair[0], &byte, 1), 1);
    EXPECT_EQ(event->poll(event, nullptr), 0);
    // A descriptor of -1 with no callback unties the socket before both ends are closed.
    zrdev::watchSocket(event, -1, nullptr, nullptr);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(DevkernelEventHook, BufferedMessageSignalsAtOnce) {
    bool buffered = false;
    // With no socket and only the callback, poll follows the bool directly. The final untie makes
    // poll give zero even though buffered is still true.
    zrdev::watchSocket(event, -1, sayBuffered, &buffered);
    EXPECT_EQ(event->poll(event, nullptr), 0);
    buffered = true;
    EXPECT_NE(event->poll(event, nullptr), 0);
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, -1), ZR_OK);
    zrdev::watchSocket(event, -1, nullptr, nullptr);
    EXPECT_EQ(event->poll(event, nullptr), 0);
}
