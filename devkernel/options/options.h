// Kernel options (ZRHndl entries 13 to 15).  A name "OSENV.NAME" reads the
// environment variable NAME; every other option lives in the kernel's own
// table.  Kind ZR_OPTION_TEXT is UTF-16 text, ZR_OPTION_BINARY a raw value;
// lengths are in bytes both ways.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

int32_t optionExists(ZRHndl* kernel, const char16_t* name, uint64_t units);
ZRStatus getOption(ZRHndl* kernel, const char16_t* name, uint64_t units, int32_t kind, void* value,
                   uint64_t* lengthBytes);
ZRStatus setOption(ZRHndl* kernel, const char16_t* name, uint64_t units, int32_t reserved, int32_t kind,
                   const void* value, uint64_t lengthBytes, int32_t reserved2, int32_t reserved3);

}  // namespace zrdev
