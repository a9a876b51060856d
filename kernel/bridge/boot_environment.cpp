/*
 * Applies "-set" and "-rtrace" boot arguments to the process environment and empties listed
 * variables through the platform wrappers. The tables are exposed as spans so a caller passes the
 * image-server rows or another table to the same walk.
 */
#include "boot_environment.h"

#include <cstring>

#include "platform_environment.h"
#include "platform_library.h"

namespace {

// Names are matched case-sensitively with strcmp, so some names appear in both cases; several rows
// may set the same variable.
constexpr SetOptionName kImageServerSetOptions[] = {
    {"zropt", "ZR_CMDLINE_OPTIONS"},
    {"wzrpath", "CMDLINE_ZRPATH"},
    {"ZRDEBUG", "ZRDEBUG"},
    {"zrdebug", "ZRDEBUG"},
    {"ZRVUNAME", "ZRVUNAME"},
    {"zrvuname", "ZRVUNAME"},
    {"zrconfig", "ZRCONFIG"},
};

constexpr const char* kBootClearedVariables[] = {
    "ZR_CMDLINE_OPTIONS",
    "ZR_PATHLIST",
    "CMDLINE_ZRPATH",
    "ZR_Default_Options",
};

bool argumentIs(const char* argument, const char* word) {
    return argument != nullptr && std::strcmp(argument, word) == 0;
}

}  // namespace

const std::span<const SetOptionName> imageServerSetOptions(kImageServerSetOptions);
const std::span<const char* const> bootClearedVariables(kBootClearedVariables);

// An unknown name skips only "-set" and the name, so its value is then read as an ordinary
// argument: in "-set foo bar -set zrdebug 1", "bar" is skipped and ZRDEBUG becomes "1".
void applySetOptions(int32_t argumentCount, const char** arguments, std::span<const SetOptionName> table) {
    int32_t at = 0;
    while (at < argumentCount) {
        if (argumentIs(arguments[at], "-set")) {
            // Returning ends the walk; variables set by earlier arguments stay set.
            if (at + 1 >= argumentCount || arguments[at + 1] == nullptr) {
                return;
            }
            const SetOptionName* row = nullptr;
            for (const SetOptionName& candidate : table) {
                if (std::strcmp(candidate.name, arguments[at + 1]) == 0) {
                    row = &candidate;
                    break;
                }
            }
            if (row == nullptr) {
                at += 2;
                continue;
            }
            if (at + 2 >= argumentCount || arguments[at + 2] == nullptr) {
                return;
            }
            setEnvironmentVariable(row->variable, arguments[at + 2]);
            at += 3;
        } else if (argumentIs(arguments[at], "-rtrace")) {
            if (at + 1 >= argumentCount || arguments[at + 1] == nullptr) {
                return;
            }
            setEnvironmentVariable("ZR_RTRACE_ON", arguments[at + 1]);
            at += 2;
        } else {
            ++at;
        }
    }
}

void clearBootEnvironment(std::span<const char* const> names) {
    for (const char* name : names) {
        clearEnvironmentVariable(name);
    }
}

// Empties the variable rather than removing it, and only when it exists, so an absent variable is
// not created.
void clearEnvironmentVariable(const char* name) {
    if (platform::environmentVariableExists(name)) {
        platform::setEnvironmentVariable(name, "");
    }
}

void setEnvironmentVariable(const char* name, const char* value) {
    platform::setEnvironmentVariable(name, value);
}

void freeKernelLibrary(void* handle) { platform::freeLibrary(handle); }
