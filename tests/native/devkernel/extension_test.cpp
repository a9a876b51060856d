// Loading extensions by name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kernel_loader.h"

using namespace devkernel_test;

// Two loads of the same name give two distinct objects, each released on its own.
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

// The length counts UTF-16 units. Six units of "zrilkeX" read "zrilke" and load, while 5 and 7
// units give names that match nothing, as do an unknown name and a null one.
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

TEST(DevkernelExtension, TheConnectionsExtensionsLoadAndOnlyTheTableReaderMakesInstances) {
    ZRHndl* table = bootKernel();
    const std::u16string_view names[] = {u"zrpob", u"zrhasmet", u"zrpelvir", u"zronru", u"zrufi"};
    for (std::u16string_view name : names) {
        ZRExtension* extension = table->loadExtension(table, name.data(), name.size(), nullptr);
        ASSERT_NE(extension, nullptr);
        // Slot 10 of each of these five is a misuse reporter: it returns ZR_MISUSE and writes text
        // naming entry 10.
        std::string reported = capturedStderr([&] { EXPECT_EQ(callSlot(extension, 10), ZR_MISUSE); });
        EXPECT_NE(reported.find("entry 10"), std::string::npos) << reported;
        extension->release(extension);
    }
    ZRExtension* wyl = table->loadExtension(table, u"zrwyl", 5, nullptr);
    ASSERT_NE(wyl, nullptr);
    // Thirty-two zero bytes make the descriptor that createInstance is given for the reader.
    const uint8_t descriptor[32] = {};
    auto* reader = static_cast<ZRWylReader*>(wyl->createInstance(wyl, descriptor, nullptr));
    ASSERT_NE(reader, nullptr);
    // The reader's release is handed the address of the pointer, not the pointer itself.
    reader->release(&reader);
    wyl->release(wyl);
}
