#include "boot_handle.h"

#include <string>

#include "boot_install.h"
#include "boot_loader.h"
#include "bridge_python.h"
#include "kernel/kernel_table.h"
#include "platform_environment.h"

namespace {

// The kernel path when neither the caller nor the environment names one.
constexpr const char* kDefaultKernelPath = "C:\\MIVO-ZR;";

constexpr char16_t kLogConfigOption[] = u"OSENV.QOR_CLIENT_LOG_CONFIG";
constexpr uint64_t kLogConfigOptionUnits = 27;
static_assert(sizeof kLogConfigOption / sizeof(char16_t) - 1 == kLogConfigOptionUnits);
constexpr uint64_t kLogConfigUnits = 1024;

constexpr uint64_t kBootErrorBytes = 128;

// The "zrilke" extension stays with the kernel for the life of the process;
// it is never released.
[[gnu::used]] ZRExtension* ilkeExtension = nullptr;

// The environment that the kernel reads when it boots, and that every call
// renews, booted or not.
void prepareKernelEnvironment(const char* path) {
    std::string kernelPath;
    if (path != nullptr && path[0] != '\0') {
        kernelPath = path;
    } else if (!platform::getEnvironmentVariable("ZR_PATHLIST", kernelPath)) {
        platform::getEnvironmentVariable("ZRPATH", kernelPath);
    }
    std::string ignored;
    if (!platform::getEnvironmentVariable("URVOPT", ignored)) {
        platform::setEnvironmentVariable("URVOPT", "delayproxy");
    }
    platform::setEnvironmentVariable("ZRPATH", kernelPath.empty() ? kDefaultKernelPath : kernelPath.c_str());
}

// Hands the kernel's logging the file that the option names, unless the
// logging already has a configuration.
void loadClientLogConfiguration(ZRHndl* table) {
    ZRLogging* logging = table->logging;
    if (logging == nullptr || logging->isConfigured(logging) != 0 ||
        table->optionExists(table, kLogConfigOption, kLogConfigOptionUnits) == 0) {
        return;
    }
    char16_t fileName[kLogConfigUnits] = {};
    uint64_t lengthBytes = kLogConfigUnits;
    if (table->getOption(table, kLogConfigOption, kLogConfigOptionUnits, ZR_OPTION_TEXT, fileName,
                         &lengthBytes) != ZR_OK) {
        return;
    }
    ZRLogConfigBlock block{};
    block.fileName = fileName;
    block.fileNameUnits = lengthBytes / 2;
    if (logging->loadConfiguration(logging, &block) != ZR_OK) {
        raisePythonError("Could not load file in QOR_CLIENT_LOG_CONFIG", -1, PYTHON_IO_ERROR);
    }
}

ZRHndl* bootForClient() {
    // Passed along for the kernel; the count of 0 keeps the search to the
    // environment.
    const char* arguments[] = {"/tmp/.", "-set", "zropt", "-nosignals", "-set", "zrpath", "", nullptr};
    const char* options[] = {"delaylaunch", "noauth"};
    char error[kBootErrorBytes] = {};
    uint64_t errorLength = sizeof error;
    ZRHndl* table = bootKernel(0, arguments, 2, options, error, &errorLength);
    if (table == nullptr) {
        error[sizeof error - 1] = '\0';
        const std::string message = std::string("Booting the ZR subsystem failed: ") + error;
        raisePythonError(message.c_str(), -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }

    ZRThreadContext context{};
    if (table->attachThread(table, &context, 0, "mivo thread") == 0) {
        raisePythonError("Morphing of ZR thread failed", -1, PYTHON_RUNTIME_ERROR);
        shutdownKernel(table);
        return nullptr;
    }
    callKernelControl();
    loadClientLogConfiguration(table);
    if (table->extensionFlag != nullptr && *table->extensionFlag == 0) {
        ilkeExtension = table->loadExtension(table, u"zrilke", 6, nullptr);
    }
    table->detachThread(table, &context);
    return table;
}

}  // namespace

ZRHndl* getZRHandle() { return getZRHandleWithPath(nullptr); }

ZRHndl* getZRHandleWithPath(const char* path) {
    prepareKernelEnvironment(path);
    if (kernelTable != nullptr) {
        return kernelTable;
    }
    return bootForClient();
}
