// Installing and restoring the kernel table, the kernel's control call,
// and the kernel-extension entry points with the version record.
#include <cstring>
#include <string>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_exports.h"
#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/boot_install.h"
#include "stand_in_kernel.h"

namespace {

// Each non-null install raises kernelInstallDepth and sets the table. Each null install lowers the
// depth, and the table is put back only when the depth reaches 0. Trace: before, then first, then
// second gives depth 2; the first null call keeps &second at depth 1, and the second null call
// restores &before.
TEST_F(BootTest, NestedInstallsRestoreTheTableFromBeforeTheFirst) {
    ZRHndl before{}, first{}, second{};
    kernelTable = &before;

    installKernelTable(&first);
    installKernelTable(&second);
    EXPECT_EQ(kernelTable, &second);
    EXPECT_EQ(kernelInstallDepth, 2);

    installKernelTable(nullptr);
    EXPECT_EQ(kernelTable, &second);
    installKernelTable(nullptr);
    EXPECT_EQ(kernelTable, &before);
    EXPECT_EQ(kernelInstallDepth, 0);

    // A null call at depth 0 changes nothing.
    EXPECT_EQ(installKernelTable(nullptr), 0);
    EXPECT_EQ(kernelTable, &before);
    EXPECT_EQ(kernelInstallDepth, 0);
}

// zrextent puts its table in place directly, replacing the nested one while the depth stays at 1.
// zrextver does the same and must write 9 and 1 through its two out-parameters.
TEST_F(BootTest, ExtensionEntriesInstallDirectlyAndTheModuleNeverBoots) {
    ZRHndl nested{}, given{};
    installKernelTable(&nested);
    EXPECT_EQ(zrextent(&given), 0);
    EXPECT_EQ(kernelTable, &given);
    EXPECT_EQ(kernelInstallDepth, 1);

    ZRHndl other{};
    uint64_t first = 0, second = 0;
    EXPECT_EQ(zrextver(&other, &first, &second), 0);
    EXPECT_EQ(kernelTable, &other);
    EXPECT_EQ(first, 9u);
    EXPECT_EQ(second, 1u);

    // With the table in place getZRHandle gives it: nothing is searched.
    EXPECT_EQ(getZRHandle(), &other);
    EXPECT_FALSE(takePythonError());
}

// The entry must return 0; nothing else about it is checked.
TEST_F(BootTest, IdleEntryDoesNothing) { EXPECT_EQ(_py313mivo(), 0u); }

// Without a kernel the call gives ZR_NO_SERVICE. With one, the kernel's control status comes back
// unchanged, and the command, argument and flags the kernel received are pinned.
TEST_F(BootTest, KernelControlNeedsAKernelAndPassesTheStatusOn) {
    EXPECT_EQ(callKernelControl(), ZR_NO_SERVICE);
    StandInKernel kernel;
    kernel.controlStatus = 0x1234;
    EXPECT_EQ(callKernelControl(), 0x1234u);
    EXPECT_EQ(kernel.controlCommand, 45);
    EXPECT_EQ(kernel.controlArgument, 0);
    EXPECT_EQ(kernel.controlFlags, 0x10000000u);
}

TEST_F(BootTest, ShutdownOfNoKernelDoesNothing) { EXPECT_EQ(shutdownKernel(nullptr), 0); }

// The record stores text as a 64-bit field holding the address of a C string.
std::string text(uint64_t field) { return reinterpret_cast<const char*>(field); }

// The 0xEE fill makes any field that zrvercn1 leaves unwritten fail the checks below.
TEST(VersionRecord, CopiesTheBuildsRecord) {
    ZRVersionRecord record;
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(zrvercn1(&record), 0);
    // Fields are counted from 1.
    auto field = [&record](int number) { return record.field[number - 1]; };

    // These fields only need to point at non-empty text; their contents are not pinned.
    for (int filled : {1, 2, 5, 6, 8, 17}) {
        EXPECT_FALSE(text(field(filled)).empty()) << "field " << filled;
    }
    for (int empty : {3, 9, 12, 14}) {
        EXPECT_EQ(text(field(empty)), "") << "field " << empty;
    }
    EXPECT_GT(field(4), 1600000000u);  // a build time after 2020
    EXPECT_EQ(text(field(7)), "zrqor");
    EXPECT_EQ(text(field(10)), "version");
    EXPECT_EQ(text(field(11)), "::");
    // Both texts are padded with spaces to 65 characters: 26 is the length of
    // "KIV_VERSION_HOTFIX_NUMBER=" and 25 that of "VERCON_IMAGE_DESCRIPTION=".
    EXPECT_EQ(text(field(13)), "KIV_VERSION_HOTFIX_NUMBER=" + std::string(65 - 26, ' '));
    EXPECT_EQ(text(field(15)), "VERCON_IMAGE_DESCRIPTION=" + std::string(65 - 25, ' '));
    EXPECT_EQ(text(field(16)), "lx64 ");
    EXPECT_EQ(field(18), 0x475u);
    // Fields 19 through 26 must all be zero.
    for (int zero = 19; zero <= 26; ++zero) {
        EXPECT_EQ(field(zero), 0u) << "field " << zero;
    }
}

}  // namespace
