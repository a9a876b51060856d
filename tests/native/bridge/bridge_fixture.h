// What every boot test shares: a clean, restored environment, kernel
// globals that start empty and are put back, no Python exception left
// behind, and access to the test libraries.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "environment_guard.h"
#include "kernel_globals_guard.h"
#include "kernel_table.h"
#include "python_harness.h"
#include "test_library.h"

// Every variable the boot reads or writes, and those of the test libraries.
#define BOOT_ENVIRONMENT                                                                               \
    "ZR_PATHLIST", "ZRPATH", "URVOPT", "ZRVU", "ZRDEBUG", "DEF_ZRPATH", "ZRPATHX8664", "PRE_ZRPATH",  \
        "CMDLINE_ZRPATH", "POST_ZRPATH", "WUSEIS", "ZR_CMDLINE_OPTIONS", "ZR_Default_Options",         \
        "ZR_RTRACE_ON", "ZRREPL", "ZRPP", "ZRISPATH", "ZRROOT", "PLVBOX", "ZRVUNAME", "ZRCONFIG",      \
        "LD_LIBRARY_PATH", "PATH", "FAKEZR_BOOT_ERROR", "FAKEZR_ATTACH_FAIL", "FAKEZR_LOG_CONFIG",     \
        "FAKEZR_LOG_CONFIGURED", "FAKEZR_LOG_LOAD_FAIL", "FAKEZR_EXTENSION_FLAG", "FAKEFELN_RESULT",   \
        "FAKEFELN_PDB", "FAKEFELN_NUMBER", "FAKEFELN_QUERY_FAIL", "FAKEFELN_NO_SERVER"

class BootTest : public testing::Test {
protected:
    void TearDown() override { takePythonError(); }

    EnvironmentGuard environment_{BOOT_ENVIRONMENT};
    KernelGlobals globals_;
};

// UTF-16 literals and texts compared as UTF-8 in test messages.
std::string narrow(const std::u16string& text);
