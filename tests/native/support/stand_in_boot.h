// The stand-in kernel as a kernel library (built as "zrvu.dll" / "zrvud.dll"
// in several directories), for the tests of the boot.  Its zrBoot6 records
// what it was handed and boots a StandInKernel, whose table it installs
// through the boot's callback.  The tests read both through the library's
// exports standInBootCall and standInBootKernel; standInBootReset starts
// them afresh.  Environment variables choose the kernel's behaviour when it
// boots:
//   FAKEZR_BOOT_ERROR=text   zrBoot6 fails with that text
//   FAKEZR_ATTACH_FAIL=1     attachThread fails
//   FAKEZR_LOG_CONFIG=file   the option OSENV.QOR_CLIENT_LOG_CONFIG is set
//   FAKEZR_LOG_CONFIGURED=1  the logging already has a configuration
//   FAKEZR_LOG_LOAD_FAIL=1   loading the configuration fails
//   FAKEZR_EXTENSION_FLAG=n  the 32-bit flag of data entry 43 (default 0)
#pragma once

#include <cstdint>

#include "stand_in_kernel.h"
#include "zr_abi.h"

// The boot call as zrBoot6 received it.
struct StandInBootCall {
    int boots;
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
};

using StandInBootCallEntry = StandInBootCall* (*)();
// The library's kernel: the same one through every boot until the reset.
using StandInBootKernelEntry = StandInKernel* (*)();
using StandInBootResetEntry = void (*)();
