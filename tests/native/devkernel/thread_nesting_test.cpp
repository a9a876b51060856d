// The nesting count behind attach and detach, which the table does not show.
#include <gtest/gtest.h>

#include <thread>

#include "devkernel/core/kernel_table.h"
#include "devkernel/threads/threads.h"

// attachDepth is counted per thread, so the fresh thread below reads 0 even while this thread
// holds two attachments.
TEST(DevkernelThreadNesting, EachAttachCountsUntilItsDetach) {
    ZRHndl* table = zrdev::kernelTable();
    ZRThreadContext outer{};
    ZRThreadContext inner{};
    EXPECT_EQ(zrdev::attachDepth(), 0);
    table->attachThread(table, &outer, 0, "mivo thread");
    table->attachThread(table, &inner, 0, "mivo thread");
    EXPECT_EQ(zrdev::attachDepth(), 2);
    int otherThread = -1;
    std::thread([&] { otherThread = zrdev::attachDepth(); }).join();
    EXPECT_EQ(otherThread, 0);
    // Detaching the inner context first steps the depth down one at a time, from 2 to 1 and then
    // to 0.
    table->detachThread(table, &inner);
    EXPECT_EQ(zrdev::attachDepth(), 1);
    table->detachThread(table, &outer);
    EXPECT_EQ(zrdev::attachDepth(), 0);
}
