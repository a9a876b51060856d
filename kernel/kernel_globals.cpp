/*
 * The kernel table, the saved table and the nesting depth of installs are defined here, null and
 * zero at start.
 */
#include "kernel_table.h"

ZRHndl* kernelTable = nullptr;
ZRHndl* savedKernelTable = nullptr;
int32_t kernelInstallDepth = 0;
