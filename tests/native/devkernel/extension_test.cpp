// Loading extensions by name.
#include <gtest/gtest.h>

#include "kernel_loader.h"

using namespace devkernel_test;

TEST(DevkernelExtension, EachLoadIsASeparateObject) {
    ZRHndl* table = bootKernel();
    ZRExtension* first = table->loadExtension(table, u"zrilke", 6, nullptr);
    ZRExtension* second = table->loadExtension(table, u"zrilke", 6, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first->release(first);
    second->release(second);
}

TEST(DevkernelExtension, TheNameIsMatchedByItsLength) {
    ZRHndl* table = bootKernel();
    ZRExtension* prefix = table->loadExtension(table, u"zrilkeX", 6, nullptr);
    ASSERT_NE(prefix, nullptr);
    prefix->release(prefix);
    EXPECT_EQ(table->loadExtension(table, u"zrilke", 5, nullptr), nullptr);
    EXPECT_EQ(table->loadExtension(table, u"zrilkex", 7, nullptr), nullptr);
    EXPECT_EQ(table->loadExtension(table, u"zrnothing", 9, nullptr), nullptr);
    EXPECT_EQ(table->loadExtension(table, nullptr, 6, nullptr), nullptr);
}
