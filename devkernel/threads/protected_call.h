// ZRHndl.callProtected: runs a function with its argument block inside the
// kernel's exception frame.  A C++ exception thrown inside ends the call
// with protectedCallAborted instead of unwinding through the caller, and is
// noted on the journal the caller passed.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

// The status of a protected call whose function threw.
constexpr ZRStatus protectedCallAborted = 0x803fc0fe;

ZRStatus callProtected(ZRHndl* kernel, ZRProtectedFunction function, void* argumentBlock,
                       ZRStatus* result, int32_t reserved, ZRJournal* journal);

}  // namespace zrdev
