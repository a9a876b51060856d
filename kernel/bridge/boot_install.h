// Installing, restoring and shutting down the kernel table.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// The callback the kernel gets at boot and at shutdown.  A table is
// installed over the current one; null undoes one install, and the last
// undo puts back the table that was there before the first.
int32_t installKernelTable(ZRHndl* table);

// Shuts the kernel down (it restores the table through the callback) and
// unloads its library; null does nothing.
int32_t shutdownKernel(ZRHndl* table);

// The kernel's control entry as the module calls it after boot;
// ZR_NO_SERVICE without a kernel.
ZRStatus callKernelControl();
