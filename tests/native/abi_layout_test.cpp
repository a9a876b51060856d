// Layouts that cross between the module and the kernel.  The header asserts
// offsets at compile time; these tests pin the sizes a reader checks first.
#include <gtest/gtest.h>

#include "kernel/zr_abi.h"

TEST(AbiLayout, KernelTableHasEveryEntry) {
    EXPECT_EQ(sizeof(ZRHndl), 630u * 8u);
    EXPECT_EQ(offsetof(ZRHndl, shutdown) / 8, 629u);
}

TEST(AbiLayout, CrossingRecordSizes) {
    EXPECT_EQ(sizeof(ZRBootBlock), 1352u);
    EXPECT_EQ(sizeof(ZRIODevice), 128u);
    EXPECT_EQ(sizeof(ZRJournalDescriptor), 88u);
    EXPECT_EQ(sizeof(ZRVersionRecord), 208u);
}
