// Booting through getZRHandle against the test kernel library: what the
// boot hands the kernel, what it does with the table, and its failures.
#include <string>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_handle.h"
#include "stand_in_boot.h"

namespace {

// FAKE_KERNEL_DIR comes from the build as a definition and names the directory of the test kernel
// library.
const std::string kKernelDir = FAKE_KERNEL_DIR;

class KernelBootTest : public BootTest {
protected:
    // Clears the library's recorded boot state before each test, then points "ZRPATH" at the
    // library's directory so the boot finds it.
    void SetUp() override {
        library_.entry<StandInBootResetEntry>("standInBootReset")();
        setVariable("ZRPATH", kKernelDir);
    }
    // Both accessors call entries exported by the loaded library and return references to the
    // state it records.
    StandInBootCall& state() { return *library_.entry<StandInBootCallEntry>("standInBootCall")(); }
    StandInKernel& kernel() { return *library_.entry<StandInBootKernelEntry>("standInBootKernel")(); }

    // Members are built before SetUp runs, so the library is loaded by the time SetUp calls its
    // entries.
    TestLibrary library_{kKernelDir + "/zrvu.dll"};
};

TEST_F(KernelBootTest, BootsOnceAndHandsTheKernelItsArguments) {
    ZRHndl* table = getZRHandle();
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(takePythonError());
    EXPECT_EQ(kernelTable, table);

    const StandInBootCall& boot = state();
    const StandInKernel& booted = kernel();
    EXPECT_EQ(boot.boots, 1);
    EXPECT_EQ(boot.argumentCount, 0);
    // The kernel is handed a count of 0 together with 7 passed arguments, the last of them empty.
    ASSERT_EQ(boot.passedArguments, 7);
    const char* expected[] = {"/tmp/.", "-set", "zropt", "-nosignals", "-set", "zrpath", ""};
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(boot.arguments[i], expected[i]) << "argument " << i;
    }
    ASSERT_EQ(boot.optionCount, 2);
    EXPECT_STREQ(boot.options[0], "delaylaunch");
    EXPECT_STREQ(boot.options[1], "noauth");
    // The boot must hand the kernel room for 128 bytes of error text.
    EXPECT_EQ(boot.errorCapacity, 128u);
    EXPECT_EQ(narrow(boot.libraryName), "zrvu.dll");
    EXPECT_TRUE(boot.bootOptionsGiven);
    EXPECT_TRUE(boot.usageTableStored);

    // Attached for the control call, then detached again.
    EXPECT_EQ(booted.threadName, "mivo thread");
    EXPECT_EQ(booted.attaches, 1);
    EXPECT_EQ(booted.detaches, 1);
    EXPECT_EQ(booted.controlCalls, 1);
    EXPECT_TRUE(booted.attachedAtControl);
    EXPECT_EQ(booted.controlCommand, 45);
    EXPECT_EQ(booted.controlArgument, 0);
    EXPECT_EQ(booted.controlFlags, 0x10000000u);
    // No log configuration is set, so nothing is loaded, and a boot that succeeds shuts nothing
    // down.
    EXPECT_EQ(booted.logLoads, 0);
    EXPECT_EQ(booted.shutdowns, 0);

    // Found through "ZRPATH": the list is kept, and the next call takes it.
    EXPECT_EQ(variable("ZR_PATHLIST"), kKernelDir + ";");
    // After a successful boot, a different "ZRPATH" is overwritten from the kept list, and the
    // same table comes back without a second boot.
    setVariable("ZRPATH", "/elsewhere");
    EXPECT_EQ(getZRHandle(), table);
    EXPECT_EQ(variable("ZRPATH"), kKernelDir + ";");
    EXPECT_EQ(state().boots, 1);
}

// With "FAKEZR_EXTENSION_FLAG" unset, zrilke is loaded once, its name passed with its length of 6
// units.
TEST_F(KernelBootTest, LoadsTheIlkeExtensionWhenTheKernelFlagIsClear) {
    ASSERT_NE(getZRHandle(), nullptr);
    EXPECT_EQ(kernel().extensionLoads, 1);
    EXPECT_EQ(narrow(kernel().extensionName), "zrilke");
    EXPECT_EQ(kernel().extensionUnits, 6u);
}

TEST_F(KernelBootTest, LeavesTheIlkeExtensionOutWhenTheKernelFlagIsSet) {
    setVariable("FAKEZR_EXTENSION_FLAG", "1");
    ASSERT_NE(getZRHandle(), nullptr);
    EXPECT_EQ(kernel().extensionLoads, 0);
}

// The configured path is passed on with its length of 23 units, while the thread is attached.
TEST_F(KernelBootTest, HandsTheClientLogConfigurationToTheKernelsLogging) {
    setVariable("FAKEZR_LOG_CONFIG", "/etc/qor/client-log.xml");
    ASSERT_NE(getZRHandle(), nullptr);
    EXPECT_FALSE(takePythonError());
    EXPECT_EQ(kernel().logLoads, 1);
    EXPECT_TRUE(kernel().attachedAtLogLoad);
    EXPECT_EQ(narrow(kernel().logFile), "/etc/qor/client-log.xml");
    EXPECT_EQ(kernel().logFileUnits, 23u);
}

// With "FAKEZR_LOG_CONFIGURED" set, the configuration path is not loaded.
TEST_F(KernelBootTest, LeavesAnExistingLogConfigurationAlone) {
    setVariable("FAKEZR_LOG_CONFIG", "/etc/qor/client-log.xml");
    setVariable("FAKEZR_LOG_CONFIGURED", "1");
    ASSERT_NE(getZRHandle(), nullptr);
    EXPECT_EQ(kernel().logLoads, 0);
}

// The failed load leaves an OSError pending, yet the table is still returned and installed, and
// the thread is detached once.
TEST_F(KernelBootTest, ALogConfigurationThatFailsRaisesIOErrorButKeepsTheKernel) {
    setVariable("FAKEZR_LOG_CONFIG", "/nowhere.xml");
    setVariable("FAKEZR_LOG_LOAD_FAIL", "1");
    ZRHndl* table = getZRHandle();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(kernelTable, table);
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "OSError");
    EXPECT_EQ(error->text, "Could not load file in QOR_CLIENT_LOG_CONFIG");
    EXPECT_EQ(kernel().detaches, 1);
}

// A 300-byte boot error shows up cut to its first 127 bytes after the prefix. The call returns
// null and installs no table.
TEST_F(KernelBootTest, ABootErrorReachesTheExceptionCutTo127Bytes) {
    setVariable("FAKEZR_BOOT_ERROR", std::string(300, 'x'));
    EXPECT_EQ(getZRHandle(), nullptr);
    EXPECT_EQ(kernelTable, nullptr);
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "RuntimeError");
    EXPECT_EQ(error->text, "Booting the ZR subsystem failed: " + std::string(127, 'x'));

    // A failed boot is tried again by the next call.
    unsetenv("FAKEZR_BOOT_ERROR");
    EXPECT_NE(getZRHandle(), nullptr);
    EXPECT_EQ(state().boots, 2);
}

// When the thread attach fails, the kernel is shut down once, with a table in place during the
// shutdown and restored before it ends. Afterwards no table is installed, the depth is 0, and no
// control call was made.
TEST_F(KernelBootTest, AFailedThreadAttachShutsTheKernelDownAgain) {
    setVariable("FAKEZR_ATTACH_FAIL", "1");
    EXPECT_EQ(getZRHandle(), nullptr);
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "RuntimeError");
    EXPECT_EQ(error->text, "Morphing of ZR thread failed");
    EXPECT_EQ(kernel().shutdowns, 1);
    EXPECT_NE(kernel().tableAtShutdown, nullptr);
    EXPECT_TRUE(kernel().restoredAtShutdown);
    EXPECT_EQ(kernelTable, nullptr);
    EXPECT_EQ(kernelInstallDepth, 0);
    EXPECT_EQ(kernel().controlCalls, 0);
}

// Uses BootTest, so no library is loaded. The reason only has to be non-empty, at most 127 bytes
// long and contain ":  ", since its exact text is not pinned.
TEST_F(BootTest, NoKernelLibraryReportsTheLastAttempt) {
    setVariable("ZRPATH", "/nonexistent");
    EXPECT_EQ(getZRHandle(), nullptr);
    EXPECT_EQ(kernelTable, nullptr);
    const auto error = takePythonError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "RuntimeError");
    const std::string prefix = "Booting the ZR subsystem failed: ";
    ASSERT_EQ(error->text.compare(0, prefix.size(), prefix), 0) << error->text;
    const std::string reason = error->text.substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_LE(reason.size(), 127u);
    EXPECT_NE(reason.find(":  "), std::string::npos) << reason;
}

}  // namespace
