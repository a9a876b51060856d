// The kernel table the module works with, and the bookkeeping of nested
// installs.  Set by the boot (or by the kernel when it loads the module as
// an extension); null until then.
#pragma once

#include <cstdint>

#include "zr_abi.h"

extern ZRHndl* kernelTable;
extern ZRHndl* savedKernelTable;
extern int32_t kernelInstallDepth;
