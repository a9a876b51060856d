// Boot, shutdown, the fixed entries and the misuse reporters of unused slots.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel_loader.h"

using namespace devkernel_test;

// The record of installed tables is cleared before booting, so the size check counts only this
// boot. The one entry must be the same pointer bootKernel returns.
TEST(DevkernelBoot, InstallsTheTableDuringTheCallAndGivesIt) {
    installedTables().clear();
    ZRHndl* table = bootKernel();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(installedTables().size(), 1u);
    EXPECT_EQ(installedTables()[0], table);
}

TEST(DevkernelBoot, WithoutCallbackFailsWithTextCutToCapacity) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    // 10 is the capacity the entry is told about, though the array holds 16. The six spare bytes
    // stay 'x', so a write past the capacity would show.
    uint64_t length = 10;
    ZRBootBlock block{};
    // With no callback the entry fails with null and writes its text cut to the capacity: 9
    // characters and a NUL fill text[0..9], and length comes back as 9.
    EXPECT_EQ(bootEntry()(0, nullptr, text, &length, &block, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(length, 9u);
    EXPECT_EQ(std::strlen(text), 9u);
    EXPECT_EQ(text[10], 'x') << "wrote past the capacity";
}

TEST(DevkernelBoot, ShutdownUninstallsAndHandsBackTheLibraryHandle) {
    ZRHndl* table = bootKernel();
    // The clear comes after the boot, so the one record left is the one the shutdown makes through
    // recordInstall, a null table.
    installedTables().clear();
    void* handle = nullptr;
    // Shutdown writes the library handle through its last argument, which must match
    // libraryHandle().
    EXPECT_EQ(table->shutdown(table, recordInstall, &handle), ZR_OK);
    ASSERT_EQ(installedTables().size(), 1u);
    EXPECT_EQ(installedTables()[0], nullptr);
    EXPECT_EQ(handle, libraryHandle());
}

TEST(DevkernelBoot, ControlAndDataSlots) {
    ZRHndl* table = bootKernel();
    // The control call must succeed. The data slots must then be filled: an extension flag that
    // exists and reads zero, and non-null service pointers.
    EXPECT_EQ(table->control(ZR_CONTROL_COMMAND, 0, ZR_CONTROL_FLAGS), ZR_OK);
    ASSERT_NE(table->extensionFlag, nullptr);
    EXPECT_EQ(*table->extensionFlag, 0);
    EXPECT_NE(table->nls, nullptr);
    EXPECT_NE(table->transcoders, nullptr);
    EXPECT_NE(table->defaultService, nullptr);
}

TEST(DevkernelBoot, UnusedEntriesReportMisuse) {
    ZRHndl* table = bootKernel();
    ZRPool* pool = table->createPool(table, nullptr, nullptr, "misuse pool");
    ZRExtension* ilke = table->loadExtension(table, u"zrilke", 6, nullptr);
    ZRLocale* locale = table->nls->getDefaultLocale(table->nls);
    ZREventDescriptor eventDescriptor{};
    ZREvent* event = table->createEvent(table, &eventDescriptor, nullptr, "misuse event");
    ZRJournalDescriptor journalDescriptor{};
    ZRJournal* journal = table->createJournal(table, &journalDescriptor, nullptr, "misuse journal");
    // All five objects must exist before any of their slots is called through.
    ASSERT_TRUE(pool && ilke && locale && event && journal);
    struct Case {
        const void* object;
        size_t slot;
        const char* message;
    } cases[] = {
        {table, 0, "zrvu: unused kernel entry 0 called\n"},
        {table, 100, "zrvu: unused kernel entry 100 called\n"},
        {table, 628, "zrvu: unused kernel entry 628 called\n"},
        {pool, 5, "zrvu: unused pool entry 5 called\n"},
        {table->nls, 0, "zrvu: unused national-language service entry 0 called\n"},
        {table->defaultService, 13, "zrvu: unused wait service entry 13 called\n"},
        {table->transcoders->transcoders[0], 3, "zrvu: unused transcoder entry 3 called\n"},
        {ilke, 10, "zrvu: unused zrilke entry 10 called\n"},
        {locale, 51, "zrvu: unused locale entry 51 called\n"},
        {locale->info, 0, "zrvu: unused locale information entry 0 called\n"},
        {event, 3, "zrvu: unused event entry 3 called\n"},
        {journal, 1, "zrvu: unused journal entry 1 called\n"},
        {table->logging, 10, "zrvu: unused logging service entry 10 called\n"},
        {table->transcoders, 0, "zrvu: unused transcoder service entry 0 called\n"},
    };
    // Each case calls one slot with stderr captured. The low 32 bits of the result must be
    // ZR_MISUSE, and the text must match exactly, naming the kind of object and the slot number.
    for (const Case& c : cases) {
        uint64_t result = 0;
        std::string written = capturedStderr([&] { result = callSlot(c.object, c.slot); });
        EXPECT_EQ(static_cast<uint32_t>(result), ZR_MISUSE) << c.message;
        EXPECT_EQ(written, c.message);
    }
    // Objects are let go in reverse order of creation; the pool is destroyed rather than released.
    journal->release(journal);
    event->release(event);
    locale->release(locale);
    ilke->release(ilke);
    pool->destroy(pool);
}
