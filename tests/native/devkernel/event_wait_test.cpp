// Events and the wait service through the table.  Signalling comes from the
// transport side; event_hook_test.cpp covers it.
#include <gtest/gtest.h>

#include <chrono>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test boots through the loader and gets a fresh event, which TearDown releases.
class DevkernelEvent : public testing::Test {
protected:
    void SetUp() override {
        table = bootKernel();
        event = table->createEvent(table, &descriptor, nullptr, "test event");
        ASSERT_NE(event, nullptr);
    }
    void TearDown() override { event->release(event); }
    ZRHndl* table = nullptr;
    ZREventDescriptor descriptor{};
    ZREvent* event = nullptr;
};

}  // namespace

TEST_F(DevkernelEvent, NewEventIsNotSignalled) {
    // 7 is a nonzero start, so the check shows that poll writes 0 into state rather than leaving
    // it.
    uint32_t state = 7;
    EXPECT_EQ(event->poll(event, &state), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(event->reset(event), ZR_OK);
    EXPECT_EQ(event->poll(event, nullptr), 0);
}

TEST_F(DevkernelEvent, WaitRunsOutAfterTheTimeOut) {
    // For a single event the table hands back its default service, the one the next test uses
    // directly.
    ZRWaitService* service = table->getService(table, 1, &event, 0);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service, table->defaultService);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, 30), ZR_WAIT_TIMEOUT);
    // A 30 ms timeout must take at least 30 ms. A zero timeout returns ZR_WAIT_TIMEOUT without
    // waiting.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
    EXPECT_EQ(service->wait(service, 1, &event, 0, 0, 0), ZR_WAIT_TIMEOUT);
}

TEST_F(DevkernelEvent, WaitRefusesWhatCouldNeverEnd) {
    ZRWaitService* service = table->defaultService;
    // A negative count, a null list for a nonzero count, a null inside the list, and an empty list
    // with an endless timeout are all refused. An empty list with a finite timeout simply times
    // out.
    EXPECT_EQ(service->wait(service, 0, nullptr, 0, 0, -1), ZR_BAD_INPUT);
    EXPECT_EQ(service->wait(service, -1, &event, 0, 0, 10), ZR_BAD_INPUT);
    EXPECT_EQ(service->wait(service, 2, nullptr, 0, 0, 10), ZR_BAD_INPUT);
    ZREvent* withNull[] = {event, nullptr};
    EXPECT_EQ(service->wait(service, 2, withNull, 0, 0, 10), ZR_BAD_INPUT);
    EXPECT_EQ(service->wait(service, 0, nullptr, 0, 0, 1), ZR_WAIT_TIMEOUT);
}
