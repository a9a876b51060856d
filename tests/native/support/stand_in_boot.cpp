// A kernel library for the boot tests: zrBoot6 boots the stand-in kernel,
// set up from the environment, and records how it was called.
#include "stand_in_boot.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Holds what the latest boot calls were given, read through standInBootCall; only a reset clears
// it, so boots counts every call since.
StandInBootCall call;
// Made when the library loads and again at each reset; never installed in
// the library itself, as a kernel's table is only handed over.
std::optional<StandInKernel> kernel{std::in_place, nullptr};

bool flagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

void copyText(char* target, size_t capacity, const char* source) {
    std::strncpy(target, source != nullptr ? source : "", capacity - 1);
    target[capacity - 1] = '\0';
}

void recordBoot(int32_t argumentCount, const char** arguments, uint64_t* errorLength, ZRBootBlock* block,
                const char** options, int32_t optionCount) {
    ++call.boots;
    call.argumentCount = argumentCount;
    call.passedArguments = 0;
    // Copies at most 8 arguments, stopping at the first null, each cut to 31 characters and a
    // terminator; argumentCount is kept as given and can differ from passedArguments.
    while (call.passedArguments < 8 && arguments != nullptr && arguments[call.passedArguments] != nullptr) {
        copyText(call.arguments[call.passedArguments], 32, arguments[call.passedArguments]);
        ++call.passedArguments;
    }
    call.optionCount = optionCount;
    // Copies at most 4 options, while optionCount keeps the number given.
    for (int32_t i = 0; i < optionCount && i < 4; ++i) {
        copyText(call.options[i], 32, options[i]);
    }
    call.errorCapacity = errorLength != nullptr ? *errorLength : 0;
    // Copies all but the last character, so the record's last char16_t keeps the zero it gets from
    // a reset.
    std::memcpy(call.libraryName, block->libraryName, sizeof call.libraryName - sizeof(char16_t));
    call.bootOptionsGiven = block->bootOptions != nullptr;
    call.imageServerValue = block->imageServerValue;
}

// What the environment asks of the kernel for this boot.
void configure(StandInKernel& booted, void* libraryHandle) {
    booted.libraryHandle = libraryHandle;
    // Runs on every boot, so a variable changed between boots takes effect at the next one; a flag
    // counts as set when its variable exists and is not empty.
    booted.failAttach = flagSet("FAKEZR_ATTACH_FAIL");
    // Cleared first, so a variable unset since the last boot leaves no entry.
    booted.textOptions.clear();
    if (const char* file = std::getenv("FAKEZR_LOG_CONFIG"); file != nullptr && file[0] != '\0') {
        booted.textOptions[u"OSENV.QOR_CLIENT_LOG_CONFIG"] = file;
    }
    booted.loggingConfigured = flagSet("FAKEZR_LOG_CONFIGURED");
    booted.logLoadStatus = flagSet("FAKEZR_LOG_LOAD_FAIL") ? ZR_BAD_INPUT : ZR_OK;
    const char* flag = std::getenv("FAKEZR_EXTENSION_FLAG");
    // atoi gives 0 for text that is not a number, the same as an unset variable.
    booted.extensionFlag = flag != nullptr ? std::atoi(flag) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t __usage_data_table[4];

__attribute__((visibility("default"))) void setinstallpath(char16_t* buffer) { call.installPathBuffer = buffer; }

__attribute__((visibility("default"))) StandInBootCall* standInBootCall() { return &call; }

__attribute__((visibility("default"))) StandInKernel* standInBootKernel() { return &*kernel; }

// Rebuilds the kernel inside the same optional, so the pointer standInBootKernel gave stays at the
// same address while its state starts fresh.
__attribute__((visibility("default"))) void standInBootReset() {
    call = StandInBootCall{};
    kernel.reset();
    kernel.emplace(nullptr);
}

__attribute__((visibility("default"))) ZRHndl* zrBoot6(int32_t argumentCount, const char** arguments,
                                                       char* errorText, uint64_t* errorLength, ZRBootBlock* block,
                                                       ZRInstallCallback install, const char** options,
                                                       int32_t optionCount) {
    recordBoot(argumentCount, arguments, errorLength, block, options, optionCount);
    // Tests check that the boot block carries this library's own __usage_data_table.
    call.usageTableStored = block->usageDataTable == __usage_data_table;
    // A set FAKEZR_BOOT_ERROR, even an empty one, makes the boot fail: its text, cut to leave room
    // for the terminator, goes to errorText and its length without the terminator to *errorLength;
    // with a 256-byte buffer a 300-byte text keeps 255.
    if (const char* failure = std::getenv("FAKEZR_BOOT_ERROR")) {
        const uint64_t size = std::strlen(failure) < *errorLength - 1 ? std::strlen(failure) : *errorLength - 1;
        std::memcpy(errorText, failure, size);
        errorText[size] = '\0';
        *errorLength = size;
        return nullptr;
    }
    // Configures before install, so the callback already sees this boot's settings; the same table
    // is both handed to install and returned.
    configure(*kernel, block->libraryHandle);
    install(&kernel->table);
    return &kernel->table;
}

}  // extern "C"
