// The state of the test kernel library (built as "zrvu.dll" / "zrvud.dll"
// in several directories): what its boot entry and table were asked, read
// by the tests through its export fakeKernelState.  Environment variables
// choose its behaviour when it boots:
//   FAKEZR_BOOT_ERROR=text   zrBoot6 fails with that text
//   FAKEZR_ATTACH_FAIL=1     attachThread fails
//   FAKEZR_LOG_CONFIG=file   the option OSENV.QOR_CLIENT_LOG_CONFIG is set
//   FAKEZR_LOG_CONFIGURED=1  the logging already has a configuration
//   FAKEZR_LOG_LOAD_FAIL=1   loading the configuration fails
//   FAKEZR_EXTENSION_FLAG=n  the 32-bit flag of data entry 43 (default 0)
#pragma once

#include <cstdint>

#include "zr_abi.h"

struct FakeKernelState {
    int boots;
    int attaches;
    int detaches;
    int shutdowns;
    int controlCalls;
    int32_t controlCommand;
    int32_t controlArgument;
    uint32_t controlFlags;
    char threadName[32];
    bool attachedAtControl;

    // The boot call as zrBoot6 received it.
    int32_t argumentCount;
    int passedArguments;       // the texts before the null that ends the array
    char arguments[8][32];
    int32_t optionCount;
    char options[4][32];
    uint64_t errorCapacity;    // of the error buffer it was handed
    char16_t libraryName[64];  // the block's file name
    bool bootOptionsGiven;
    bool usageTableStored;     // the block holds this library's __usage_data_table
    int32_t imageServerValue;
    char16_t* installPathBuffer;  // what setinstallpath was handed

    int extensionLoads;
    char16_t extensionName[32];
    uint64_t extensionUnits;

    int logLoads;
    char16_t logFile[1100];
    uint64_t logFileUnits;
    bool attachedAtLogLoad;

    ZRHndl* tableAtShutdown;
    bool restoredAtShutdown;   // the install callback was called with null
};

using FakeKernelStateEntry = FakeKernelState* (*)();
