// Saves environment variables and puts them back, so that a test that
// changes the process environment leaves it as it found it.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

class EnvironmentGuard {
public:
    // Saves the variables and unsets them, so that the test starts from none.
    explicit EnvironmentGuard(std::initializer_list<const char*> names);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Every variable the boot reads or writes, and those of the test libraries.
#define BOOT_ENVIRONMENT                                                                               \
    "ZR_PATHLIST", "ZRPATH", "URVOPT", "ZRVU", "ZRDEBUG", "DEF_ZRPATH", "ZRPATHX8664", "PRE_ZRPATH",  \
        "CMDLINE_ZRPATH", "POST_ZRPATH", "WUSEIS", "ZR_CMDLINE_OPTIONS", "ZR_Default_Options",         \
        "ZR_RTRACE_ON", "ZRREPL", "ZRPP", "ZRISPATH", "ZRROOT", "PLVBOX", "ZRVUNAME", "ZRCONFIG",      \
        "LD_LIBRARY_PATH", "PATH", "FAKEZR_BOOT_ERROR", "FAKEZR_ATTACH_FAIL", "FAKEZR_LOG_CONFIG",     \
        "FAKEZR_LOG_CONFIGURED", "FAKEZR_LOG_LOAD_FAIL", "FAKEZR_EXTENSION_FLAG", "FAKEFELN_RESULT",   \
        "FAKEFELN_PDB", "FAKEFELN_NUMBER", "FAKEFELN_QUERY_FAIL", "FAKEFELN_NO_SERVER"

// Sets a variable for the test (the guard restores it).
void setVariable(const char* name, const std::string& value);
// The variable's value, or nullopt when it is unset.
std::optional<std::string> variable(const char* name);
