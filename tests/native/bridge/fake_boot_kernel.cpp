// A kernel library for the boot tests: a table that serves what the boot
// uses, and records how it was used.
#include "fake_boot_kernel.h"

#include <cstdlib>
#include <cstring>

namespace {

// What the tests read through fakeKernelState; it starts zeroed and fakeKernelReset zeroes it
// again.
FakeKernelState state;
// The table, logging block and flag are rebuilt on each successful boot, so every boot returns the
// same objects.
ZRHndl table;
ZRLogging logging;
int32_t extensionFlag;
ZRExtension extension;
// The library handle from the boot block, returned by shutdown.
void* ownHandle;

// Set means present and non-empty, so even "0" counts as set.
bool flagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// capacity must be at least 1. A longer source is cut and still terminated, and null copies as
// empty.
void copyText(char* target, size_t capacity, const char* source) {
    std::strncpy(target, source != nullptr ? source : "", capacity - 1);
    target[capacity - 1] = '\0';
}

// The name is recorded before the failure check, so a failed attach still shows it; a failure
// returns 0 and is not counted.
int32_t attachThread(ZRHndl*, ZRThreadContext*, int32_t, const char* name) {
    copyText(state.threadName, sizeof state.threadName, name);
    if (flagSet("FAKEZR_ATTACH_FAIL")) {
        return 0;
    }
    ++state.attaches;
    return 1;
}

void detachThread(ZRHndl*, ZRThreadContext*) { ++state.detaches; }

// A thread counts as attached while attaches outnumber detaches.
bool attached() { return state.attaches > state.detaches; }

// Keeps only the last call's arguments, plus whether a thread was attached at that moment.
ZRStatus control(int32_t command, int32_t argument, uint32_t flags) {
    ++state.controlCalls;
    state.controlCommand = command;
    state.controlArgument = argument;
    state.controlFlags = flags;
    state.attachedAtControl = attached();
    return ZR_MISUSE;  // the boot ignores it
}

bool isLogOption(const char16_t* name, uint64_t units) {
    static constexpr char16_t kName[] = u"OSENV.QOR_CLIENT_LOG_CONFIG";
    // Matches only a name of exactly 27 units; no terminator is compared.
    return units == 27 && std::memcmp(name, kName, 27 * sizeof(char16_t)) == 0;
}

// Exists only for the log option, and only when FAKEZR_LOG_CONFIG is non-empty.
int32_t optionExists(ZRHndl*, const char16_t* name, uint64_t units) {
    return isLogOption(name, units) && flagSet("FAKEZR_LOG_CONFIG") ? 1 : 0;
}

ZRStatus getOption(ZRHndl*, const char16_t* name, uint64_t units, int32_t kind, void* value,
                   uint64_t* lengthBytes) {
    if (!isLogOption(name, units) || kind != ZR_OPTION_TEXT) {
        return ZR_BAD_INPUT;
    }
    const char* file = std::getenv("FAKEZR_LOG_CONFIG");
    // Two bytes per character. Example: "a.cfg" needs 10 bytes, so a length of 8 is answered with
    // 10 and ZR_RETRY_LARGER.
    const uint64_t needed = std::strlen(file) * sizeof(char16_t);
    if (needed > *lengthBytes) {
        *lengthBytes = needed;
        return ZR_RETRY_LARGER;
    }
    auto* out = static_cast<char16_t*>(value);
    for (size_t i = 0; file[i] != '\0'; ++i) {
        // Each byte becomes one UTF-16 unit of the same value; no terminator is written.
        out[i] = static_cast<unsigned char>(file[i]);
    }
    *lengthBytes = needed;
    return ZR_OK;
}

int32_t isConfigured(ZRLogging*) { return flagSet("FAKEZR_LOG_CONFIGURED") ? 1 : 0; }

ZRStatus loadConfiguration(ZRLogging*, const ZRLogConfigBlock* block) {
    ++state.logLoads;
    state.attachedAtLogLoad = attached();
    // The real length is kept, but the copy stops at 1099 units so logFile keeps room for its
    // terminator.
    state.logFileUnits = block->fileNameUnits;
    const uint64_t units = block->fileNameUnits < 1099 ? block->fileNameUnits : 1099;
    std::memcpy(state.logFile, block->fileName, units * sizeof(char16_t));
    state.logFile[units] = u'\0';
    // The load is recorded before the failure flag is checked.
    return flagSet("FAKEZR_LOG_LOAD_FAIL") ? ZR_BAD_INPUT : ZR_OK;
}

ZRExtension* loadExtension(ZRHndl*, const char16_t* name, uint64_t units, ZRJournal*) {
    ++state.extensionLoads;
    state.extensionUnits = units;
    // Capped at 31 for the 32-unit array, while extensionUnits keeps the real count; every call
    // returns the same extension.
    const uint64_t copied = units < 31 ? units : 31;
    std::memcpy(state.extensionName, name, copied * sizeof(char16_t));
    state.extensionName[copied] = u'\0';
    return &extension;
}

// Passes null to the install callback and returns the handle saved at boot through libraryHandle.
ZRStatus shutdown(ZRHndl* kernel, ZRInstallCallback install, void** libraryHandle) {
    ++state.shutdowns;
    state.tableAtShutdown = kernel;
    install(nullptr);
    state.restoredAtShutdown = true;
    *libraryHandle = ownHandle;
    return ZR_OK;
}

// Records the call as received.
void recordBoot(int32_t argumentCount, const char** arguments, uint64_t* errorLength, ZRBootBlock* block,
                const char** options, int32_t optionCount) {
    ++state.boots;
    state.argumentCount = argumentCount;
    state.passedArguments = 0;
    // At most 8 arguments are copied, stopping at a null; argumentCount is kept as given, so the
    // two can differ.
    while (state.passedArguments < 8 && arguments != nullptr && arguments[state.passedArguments] != nullptr) {
        copyText(state.arguments[state.passedArguments], 32, arguments[state.passedArguments]);
        ++state.passedArguments;
    }
    state.optionCount = optionCount;
    for (int32_t i = 0; i < optionCount && i < 4; ++i) {
        copyText(state.options[i], 32, options[i]);
    }
    // 0 when no length pointer was given.
    state.errorCapacity = errorLength != nullptr ? *errorLength : 0;
    // Copies 63 units; the last unit of libraryName stays zero from the zeroed state.
    std::memcpy(state.libraryName, block->libraryName, sizeof state.libraryName - sizeof(char16_t));
    state.bootOptionsGiven = block->bootOptions != nullptr;
    state.imageServerValue = block->imageServerValue;
    ownHandle = block->libraryHandle;
}

}  // namespace

extern "C" {

// Exported so the boot can store its address in the block; usageTableStored checks that.
__attribute__((visibility("default"))) int32_t __usage_data_table[4];

__attribute__((visibility("default"))) void setinstallpath(char16_t* buffer) { state.installPathBuffer = buffer; }

__attribute__((visibility("default"))) FakeKernelState* fakeKernelState() { return &state; }

// Assigning a value-initialized state zeroes every field.
__attribute__((visibility("default"))) void fakeKernelReset() { state = FakeKernelState{}; }

__attribute__((visibility("default"))) ZRHndl* zrBoot6(int32_t argumentCount, const char** arguments,
                                                       char* errorText, uint64_t* errorLength, ZRBootBlock* block,
                                                       ZRInstallCallback install, const char** options,
                                                       int32_t optionCount) {
    recordBoot(argumentCount, arguments, errorLength, block, options, optionCount);
    state.usageTableStored = block->usageDataTable == __usage_data_table;
    // Unlike flagSet, any set value fails the boot, even an empty one; this path dereferences
    // errorLength.
    if (const char* failure = std::getenv("FAKEZR_BOOT_ERROR")) {
        // Keeps room for the terminator. Example: capacity 8 and an 11-character text copy 7
        // characters and set errorLength to 7.
        const uint64_t size = std::strlen(failure) < *errorLength - 1 ? std::strlen(failure) : *errorLength - 1;
        std::memcpy(errorText, failure, size);
        errorText[size] = '\0';
        *errorLength = size;
        return nullptr;
    }
    // Zeroing first leaves every entry not assigned below null.
    table = ZRHndl{};
    table.attachThread = attachThread;
    table.detachThread = detachThread;
    table.control = control;
    table.optionExists = optionExists;
    table.getOption = getOption;
    logging = ZRLogging{};
    logging.isConfigured = isConfigured;
    logging.loadConfiguration = loadConfiguration;
    table.logging = &logging;
    const char* flag = std::getenv("FAKEZR_EXTENSION_FLAG");
    // A non-numeric value gives 0 through atoi.
    extensionFlag = flag != nullptr ? std::atoi(flag) : 0;
    table.extensionFlag = &extensionFlag;
    table.loadExtension = loadExtension;
    table.shutdown = shutdown;
    // The table is installed before it is returned.
    install(&table);
    return &table;
}

}  // extern "C"
