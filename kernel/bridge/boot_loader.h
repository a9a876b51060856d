// Booting the kernel library that the search finds.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// Finds and loads the kernel library and calls its zrBoot6, which installs
// the kernel table through installKernelTable.  Gives the table, or null
// with the reason in errorText (at most *errorLength - 1 bytes and a NUL;
// *errorLength becomes the bytes written).
ZRHndl* bootKernel(int32_t argumentCount, const char** arguments, int32_t optionCount, const char** options,
                   char* errorText, uint64_t* errorLength);
