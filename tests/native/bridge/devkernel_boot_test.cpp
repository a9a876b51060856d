// Booting the development kernel the way the module does, through the
// environment, in a process of its own.
#include <string>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_io_device.h"

namespace {

const std::string kDevelopmentKernelDir = DEVKERNEL_DIR;

TEST_F(BootTest, BootsTheDevelopmentKernelAndKeepsIt) {
    setVariable("ZRPATH", kDevelopmentKernelDir);
    ZRHndl* table = getZRHandle();
    const auto error = takePythonError();
    ASSERT_NE(table, nullptr) << (error ? error->text : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(kernelTable, table);
    EXPECT_EQ(variable("ZR_PATHLIST"), kDevelopmentKernelDir + ";");
    EXPECT_EQ(variable("URVOPT"), "delayproxy");
    // Once booted, later calls give the same table.
    EXPECT_EQ(getZRHandleWithPath("/elsewhere"), table);
    EXPECT_EQ(variable("ZRPATH"), "/elsewhere");
}

TEST_F(BootTest, TheDevelopmentKernelServesAnOutputDevice) {
    setVariable("ZRPATH", kDevelopmentKernelDir);
    ASSERT_NE(getZRHandle(), nullptr);
    ZRIODevice* device = createIODevice(nullptr, "Boot test IO");
    ASSERT_NE(device, nullptr);
    {
        CapturedStreams streams;
        const std::u16string line = u"caf\u00e9 ready";
        device->write(device, line.data(), static_cast<int64_t>(line.size()), ZR_LEVEL_NOTE);
        EXPECT_EQ(streams.stdoutText(), "caf\xC3\xA9 ready\n");
    }
    ioDeviceClose(device);
}

}  // namespace
