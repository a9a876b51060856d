// Loading extensions by name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

TEST(DevkernelExtension, TheConnectionsExtensionsLoadAndTheTableReaderMakesNothingYet) {
    ZRHndl* table = bootKernel();
    const std::u16string_view names[] = {u"zrpob", u"zrhasmet", u"zrpelvir", u"zrwyl", u"zronru", u"zrufi"};
    for (std::u16string_view name : names) {
        ZRExtension* extension = table->loadExtension(table, name.data(), name.size(), nullptr);
        ASSERT_NE(extension, nullptr);
        std::string reported = capturedStderr([&] { EXPECT_EQ(callSlot(extension, 10), name == u"zrwyl" ? 0u : ZR_MISUSE); });
        if (name != u"zrwyl") {
            EXPECT_NE(reported.find("entry 10"), std::string::npos) << reported;
        }
        extension->release(extension);
    }
}
