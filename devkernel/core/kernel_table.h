// The one kernel table of the development kernel, assembled on first use.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRHndl* kernelTable();

}  // namespace zrdev
