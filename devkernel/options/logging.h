// The logging service (data slot 31).  Loading a configuration checks that
// the named file can be read; from the first success on the service counts
// as configured.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRLogging* loggingService();

}  // namespace zrdev
