// The wait-for-any service (ZRHndl.getService and data slot 180).
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRWaitService* waitService();
ZRWaitService* getService(ZRHndl* kernel, int32_t count, ZREvent** handles, int32_t reserved);

}  // namespace zrdev
