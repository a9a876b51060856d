// Boot and shutdown: zrBoot6 installs the table through the module's
// callback; shutdown uninstalls it and hands back the library handle that
// the boot block carried, for the module to unload.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRStatus shutdownKernel(ZRHndl* kernel, ZRInstallCallback install, void** libraryHandle);
ZRStatus control(int32_t command, int32_t argument, uint32_t flags);

}  // namespace zrdev
