// Thread attach and detach through the table, and the switch that makes
// attaching fail.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel_loader.h"

using namespace devkernel_test;

TEST(DevkernelThreads, AttachmentsNestWithContextsOfTheirOwn) {
    ZRHndl* table = bootKernel();
    ZRThreadContext outer{};
    ZRThreadContext inner{};
    EXPECT_NE(table->attachThread(table, &outer, 0, "mivo thread"), 0);
    EXPECT_NE(table->attachThread(table, &inner, 0, "mivo thread"), 0);
    std::string written = capturedStderr([&] {
        table->detachThread(table, &inner);
        table->detachThread(table, &outer);
    });
    EXPECT_EQ(written, "");
    EXPECT_EQ(inner.word[0], 0u);
    EXPECT_EQ(outer.word[0], 0u);
}

TEST(DevkernelThreads, FailSwitchIsReadAtEveryAttach) {
    ZRHndl* table = bootKernel();
    ZRThreadContext context{};
    setenv("ZRDEV_FAIL_ATTACH", "1", 1);
    EXPECT_EQ(table->attachThread(table, &context, 0, "mivo thread"), 0);
    setenv("ZRDEV_FAIL_ATTACH", "0", 1);
    EXPECT_NE(table->attachThread(table, &context, 0, "mivo thread"), 0);
    table->detachThread(table, &context);
    unsetenv("ZRDEV_FAIL_ATTACH");
    EXPECT_NE(table->attachThread(table, &context, 0, "mivo thread"), 0);
    table->detachThread(table, &context);
}

// The kernel looks for the switch where it last found it, or at the end of
// the environment: every way the C library can move an entry must still show.
TEST(DevkernelThreads, FailSwitchIsSeenWhereverTheEnvironmentMovesIt) {
    ZRHndl* table = bootKernel();
    auto attaches = [&] {
        ZRThreadContext context{};
        if (table->attachThread(table, &context, 0, "mivo thread") == 0) return false;
        table->detachThread(table, &context);
        return true;
    };
    setenv("DEVKERNEL_BEFORE", "1", 1);
    EXPECT_TRUE(attaches());
    unsetenv("DEVKERNEL_BEFORE");   // the switch lands where the removed variable's successor was
    setenv("ZRDEV_FAIL_ATTACH", "1", 1);
    EXPECT_FALSE(attaches());
    setenv("DEVKERNEL_AFTER", "1", 1);   // an entry after the switch
    EXPECT_FALSE(attaches());
    setenv("DEVKERNEL_BEFORE", "1", 1);
    unsetenv("DEVKERNEL_AFTER");
    EXPECT_FALSE(attaches());
    setenv("ZRDEV_FAIL_ATTACH", "0", 1);   // replaced in its slot
    EXPECT_TRUE(attaches());
    setenv("ZRDEV_FAIL_ATTACH", "1", 1);
    EXPECT_FALSE(attaches());
    unsetenv("DEVKERNEL_BEFORE");   // the switch is not last: entries before it close up
    setenv("DEVKERNEL_AFTER", "1", 1);
    EXPECT_FALSE(attaches());
    unsetenv("ZRDEV_FAIL_ATTACH");
    EXPECT_TRUE(attaches());
    unsetenv("DEVKERNEL_AFTER");
    EXPECT_TRUE(attaches());
}

TEST(DevkernelThreads, DetachingAContextThatIsNotAttachedIsReported) {
    ZRHndl* table = bootKernel();
    ZRThreadContext never{};
    std::string written = capturedStderr([&] { table->detachThread(table, &never); });
    EXPECT_EQ(written, "zrvu: detachThread given a context that is not attached\n");
}
